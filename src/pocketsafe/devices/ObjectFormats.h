#pragma once
// What kind of thing a device object is: its content type (image, audio,
// folder, storage, ...) and its object format with the file extension that
// goes with it. The backends derive both from what the device tells (an MTP
// object format, or a file's extension in a device folder); the window picks
// its icons by content type and a name without extension gets the format's.
#include <QString>

enum TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };

enum TContentType {
  ctUnknown,
  ctFunctionalObject,
  ctFolder,
  ctImage,
  ctDocument,
  ctContact,
  ctContactGroup,
  ctAudio,
  ctVideo,
  ctTelevision,
  ctPlayList,
  ctMixedContentAlbum,
  ctAudioAlbum,
  ctImageAlbum,
  ctVideoAlbum,
  ctMemo,
  ctEmail,
  ctAppointment,
  ctTask,
  ctProgram,
  ctGenericFile,
  ctCalendar,
  ctGenericMessage,
  ctNetworkAssociation,
  ctTypeCertificate,
  ctWirelessProfile,
  ctMediaCast,
  ctSection,
  ctUnspecified,
};

enum TObjectFormat {
  ofUnknown, ofScript, ofExecutable, ofText, ofHtml, ofDigPrintOrder, ofAudioInterchange, ofWave, ofMp3,
  ofAvi, ofMpeg, ofAdvStream, ofExif, ofTiffEp, ofFlashPix, ofBmp, ofCamImg, ofGif, ofJpgInterchange,
  ofPtCloudData, ofPict, ofPng, ofTiff, ofTiffIt, ofJp2, ofJpX, ofWinImg, ofWma, ofWmv, ofWplPlaylist,
  ofM3uPlaylist, ofMplPlaylist, ofAsxPlaylist, ofPlsPlaylist, ofAbstractContactGroup, ofAbstractMediaCast,
  ofVCalendar, ofICalendar, ofAbstractContact, ofVCard2, ofVCard3, ofIcon, ofXml, ofAdvAudioCoding,
  ofAudible, ofFlac, ofOgg, ofMp4, ofM4a, ofMp2, ofMSWord, ofCompiledHtml, ofMSExel, ofMSPowerpoint,
  ofNetworkAssoc, ofX509Ceritficate, ofMSWfc, of3Gp, of3Gpa, ofPropsOnly,
  ObjectFormatCount
};

// The extension of a format, without dot; empty for formats without one.
QString ObjectFormatExtension(TObjectFormat Format);
// The first format whose extension is Ext (any case; "jpg" is ofExif, "txt"
// ofScript); ofUnknown when none.
TObjectFormat ObjectFormatOfExtension(const QString &Ext);
// The content type a file of this format has (ctGenericFile for formats that
// say nothing more).
TContentType ContentTypeOfFormat(TObjectFormat Format);
// Whether objects of this content type are files (the types a backup copies,
// ctUnspecified included so that objects the device says nothing about are
// copied too).
bool IsFileContentType(TContentType Type);
