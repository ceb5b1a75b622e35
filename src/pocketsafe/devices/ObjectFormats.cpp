/*
 * Translates between object formats, file extensions and content types by one constant table,
 * indexed by the value of TObjectFormat. Going from a format is a plain lookup; going from an
 * extension is a search through the table and then a short list of other spellings. Since several
 * formats share an extension, the two directions are not exact inverses.
 */
#include "ObjectFormats.h"

#include <array>

namespace {

// One row per format. A surplus row does not compile, but a missing one does, and moves every
// later row to the wrong format, so a new format needs its row at the same position as in the
// enum.
struct TFormatEntry {
  const char *Ext;  // empty: none
  TContentType Content;
};

// In the order of TObjectFormat.
constexpr std::array<TFormatEntry, ObjectFormatCount> Formats = {{
    {"", ctGenericFile},         {"txt", ctDocument},        {"", ctProgram},
    {"txt", ctDocument},         {"html", ctDocument},       {"dpof", ctGenericFile},
    {"aiff", ctAudio},           {"wav", ctAudio},           {"mp3", ctAudio},
    {"avi", ctVideo},            {"mpeg", ctVideo},          {"asf", ctVideo},
    {"jpg", ctImage},            {"tiffep", ctImage},        {"flashpix", ctImage},
    {"bmp", ctImage},            {"ciff", ctImage},          {"gif", ctImage},
    {"jfif", ctImage},           {"pcd", ctImage},           {"pict", ctImage},
    {"png", ctImage},            {"tiff", ctImage},          {"tiffit", ctImage},
    {"jp2", ctImage},            {"jpx", ctImage},           {"wim", ctImage},
    {"wma", ctAudio},            {"wmv", ctVideo},           {"wpl", ctPlayList},
    {"m3u", ctPlayList},         {"mpl", ctPlayList},        {"asx", ctPlayList},
    {"pls", ctPlayList},         {"", ctContactGroup},       {"", ctMediaCast},
    {"vcs", ctCalendar},         {"ics", ctCalendar},        {"", ctContact},
    {"vcf", ctContact},          {"vcf", ctContact},         {"ico", ctImage},
    {"xml", ctDocument},         {"aac", ctAudio},           {"aax", ctAudio},
    {"flac", ctAudio},           {"ogg", ctAudio},           {"mp4", ctVideo},
    {"m4a", ctAudio},            {"mp2", ctAudio},           {"doc", ctDocument},
    {"chm", ctDocument},         {"xls", ctDocument},        {"pps", ctDocument},
    {"", ctNetworkAssociation},  {"x509", ctTypeCertificate}, {"wfc", ctGenericFile},
    {"3gp", ctVideo},            {"gpa", ctVideo},           {"", ctGenericFile},
}};

}  // namespace

QString ObjectFormatExtension(TObjectFormat Format) {
  // ObjectFormatCount is itself outside the table, hence >=.
  if (Format < 0 || Format >= ObjectFormatCount) return QString();
  return QString::fromLatin1(Formats[size_t(Format)].Ext);
}

// The first match wins: "VCF" gives ofVCard2, although ofVCard3 has the same extension.
TObjectFormat ObjectFormatOfExtension(const QString &Ext) {
  if (Ext.isEmpty()) return ofUnknown;
  for (int i = 0; i < ObjectFormatCount; ++i)
    if (Ext.compare(QLatin1String(Formats[size_t(i)].Ext), Qt::CaseInsensitive) == 0) return TObjectFormat(i);
  // Common spellings of the table's formats.
  static const struct {
    const char *Ext;
    TObjectFormat Format;
  } aliases[] = {{"jpeg", ofExif}, {"htm", ofHtml}, {"tif", ofTiff}, {"mpg", ofMpeg}, {"3g2", of3Gpa},
                 {"aif", ofAudioInterchange}};
  // Reached only when the table has no match. The spelling is not kept: "jpeg" gives ofExif, whose
  // extension is "jpg".
  for (const auto &a : aliases)
    if (Ext.compare(QLatin1String(a.Ext), Qt::CaseInsensitive) == 0) return a.Format;
  return ofUnknown;
}

TContentType ContentTypeOfFormat(TObjectFormat Format) {
  // The same type as ofUnknown has, so a value outside the table still counts as a file in
  // IsFileContentType.
  if (Format < 0 || Format >= ObjectFormatCount) return ctGenericFile;
  return Formats[size_t(Format)].Content;
}

// A type added to the enum is no file until it is named here. Two types of the table,
// ctContactGroup and ctNetworkAssociation, fall to the default.
bool IsFileContentType(TContentType Type) {
  switch (Type) {
    case ctImage: case ctDocument: case ctContact: case ctAudio: case ctVideo: case ctTelevision:
    case ctPlayList: case ctMemo: case ctEmail: case ctProgram: case ctGenericFile: case ctCalendar:
    case ctGenericMessage: case ctTypeCertificate: case ctMediaCast: case ctUnspecified:
      return true;
    default:
      return false;
  }
}
