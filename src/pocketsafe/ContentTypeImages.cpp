/*
 * Turns a content type into a position in a fixed list of picture names, through an enum whose
 * order mirrors that list.
 */
#include "ContentTypeImages.h"

namespace {
// Values count up from 0 and must match the name list entry for entry: ctPlayList gives
// ciPlaylist, 11, and names.at(11) is "playlist".
enum TImage {
  ciUnknown,
  // No case returns this, yet removing it here alone would shift every later picture by one.
  ciPage,
  ciDocument,
  ciMessage,
  ciMemo,
  ciCertificate,
  ciContact,
  ciImage,
  ciAudio,
  ciVideo,
  ciTelevision,
  ciPlaylist,
  ciMail,
  ciProgram,
  ciGeneric,
  ciCalendar,
  ciMediaCast,
};
}  // namespace

const QStringList &ContentTypeImageNames() {
  // Built on the first call and kept, so the returned reference stays valid between calls.
  static const QStringList names{
      QStringLiteral("unknown"), QStringLiteral("page"),     QStringLiteral("document"),
      QStringLiteral("message"), QStringLiteral("memo"),     QStringLiteral("certificate"),
      QStringLiteral("contact"), QStringLiteral("image"),    QStringLiteral("audio"),
      QStringLiteral("video"),   QStringLiteral("television"), QStringLiteral("playlist"),
      QStringLiteral("mail"),    QStringLiteral("program"),  QStringLiteral("generic"),
      QStringLiteral("calendar"), QStringLiteral("mediacast")};
  return names;
}

int ContentTypeImage(TContentType Type) {
  switch (Type) {
    case ctImage: return ciImage;
    case ctDocument: return ciDocument;
    case ctContact: return ciContact;
    case ctAudio: return ciAudio;
    case ctVideo: return ciVideo;
    case ctTelevision: return ciTelevision;
    case ctPlayList: return ciPlaylist;
    case ctMemo: return ciMemo;
    case ctEmail: return ciMail;
    case ctProgram: return ciProgram;
    case ctGenericFile: return ciGeneric;
    case ctCalendar: return ciCalendar;
    case ctGenericMessage: return ciMessage;
    case ctTypeCertificate: return ciCertificate;
    case ctMediaCast: return ciMediaCast;
    // A type added without its own case lands here silently, at index 0.
    default: return ciUnknown;
  }
}
