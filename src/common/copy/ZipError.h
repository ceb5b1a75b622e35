#pragma once
// The zip writer's error: a message for the user, the worker-thread result
// code with the zip kind bits (0x4000) and the system's text of the failure.
#include "Exceptions.h"

#include <QString>

class EZipError : public EBvError {
 public:
  static constexpr int ZipKind = 0x4000;

  EZipError(const QString &ErrString, int ErrCode, const QString &ASysErrMsg, int ASysError = 0)
      : EBvError(ErrString, ErrCode | ZipKind), ZipError(ErrCode | ZipKind), SysError(ASysError),
        SysErrorMsg(ASysErrMsg) {}

  // The result code with the kind bits; its low byte says what failed.
  int ZipError;
  // The operating system's code where one is known, else 0.
  int SysError;
  QString SysErrorMsg;

  // The message followed by the system's text, as a user reads it.
  QString FullMessage() const {
    return SysErrorMsg.isEmpty() ? Message() : Message() + QStringLiteral("\n") + SysErrorMsg;
  }
};
