#pragma once
// One base class for the errors the libraries raise: a message for the user and,
// where there is one, the operating-system error code in the suite's code space.
#include <QString>

#include <exception>
#include <string>

class EBvError : public std::exception {
 public:
  explicit EBvError(const QString &message, int errorCode = 0)
      : FMessage(message), FErrorCode(errorCode), FUtf8(message.toStdString()) {}
  const QString &Message() const noexcept { return FMessage; }
  int ErrorCode() const noexcept { return FErrorCode; }
  const char *what() const noexcept override { return FUtf8.c_str(); }

 private:
  QString FMessage;
  int FErrorCode;
  std::string FUtf8;
};

// The text of a caught exception for a message: the suite's own message where
// the exception is one of ours, else what() read as UTF-8 (the text of the
// standard library and of every library the suite uses on this platform).
QString ExceptionMessage(const std::exception &e);

// Declares a named error class that is an EBvError in every other respect.
#define BV_DECLARE_ERROR(Name, Base)                                   \
  class Name : public Base {                                           \
   public:                                                             \
    explicit Name(const QString &message, int errorCode = 0)          \
        : Base(message, errorCode) {}                                  \
  };

// Writing a file failed (the file could not be created or written).
BV_DECLARE_ERROR(EWriteError, EBvError)
