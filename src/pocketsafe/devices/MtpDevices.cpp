/*
 * Finds MTP devices through libmtp and presents each as a tree of storages, folders and files with
 * text ids. The backend detects raw devices and wraps an opened one in a shared session; a
 * connection turns ids into libmtp calls on that session, holding its lock, and copies the results
 * into TDeviceObjectInfo. Connections to the same device share one session while it lives. An
 * object can be listed as a parent only after the same connection has met it in ListChildren or
 * ReadObject, because those record the storage that the listing call needs.
 */
#include "MtpDevices.h"

#include "PathUtils.h"
#include "MtpObjectStream.h"
#include "MtpSession.h"
#include "ErrorCodes.h"

#include <QHash>
#include <QMutexLocker>

#include <cstdlib>
#include <map>

namespace {

// The prefix keeps the two number spaces apart: storage 0x10001 is "s10001", and an object with
// handle 0x10001 is "o10001".
constexpr QChar StoragePrefix = u's';
constexpr QChar ObjectPrefix = u'o';
constexpr int IdBase = 16;

// Takes ownership of a string that libmtp allocated and frees it after copying. Null gives an
// empty string, and free accepts null too.
QString TakeText(char *Text) {
  const QString s = Text ? QString::fromUtf8(Text).trimmed() : QString();
  std::free(Text);
  return s;
}

QString StorageId(quint32 Id) { return StoragePrefix + QString::number(Id, IdBase); }
QString ObjectId(quint32 Handle) { return ObjectPrefix + QString::number(Handle, IdBase); }

// The number behind a prefix; false for any other text.
bool ParseId(const QString &Id, QChar Prefix, quint32 &Value) {
  // A prefix alone has no number. On this return Value keeps what the caller put in it, which
  // ListChildren relies on; a failed conversion below sets it to 0.
  if (Id.size() < 2 || Id.at(0) != Prefix) return false;
  bool ok = false;
  Value = Id.mid(1).toUInt(&ok, IdBase);
  return ok;
}

// The format and content of a file type; files of no particular type (what
// many devices report for everything) are told by their name's extension.
void DescribeType(LIBMTP_filetype_t Type, const QString &Name, TDeviceObjectInfo &Info) {
  static const std::map<LIBMTP_filetype_t, TObjectFormat> formats = {
      {LIBMTP_FILETYPE_WAV, ofWave}, {LIBMTP_FILETYPE_MP3, ofMp3}, {LIBMTP_FILETYPE_WMA, ofWma},
      {LIBMTP_FILETYPE_OGG, ofOgg}, {LIBMTP_FILETYPE_AUDIBLE, ofAudible}, {LIBMTP_FILETYPE_MP4, ofMp4},
      {LIBMTP_FILETYPE_WMV, ofWmv}, {LIBMTP_FILETYPE_AVI, ofAvi}, {LIBMTP_FILETYPE_MPEG, ofMpeg},
      {LIBMTP_FILETYPE_ASF, ofAdvStream}, {LIBMTP_FILETYPE_JPEG, ofExif}, {LIBMTP_FILETYPE_JFIF, ofJpgInterchange},
      {LIBMTP_FILETYPE_TIFF, ofTiff}, {LIBMTP_FILETYPE_BMP, ofBmp}, {LIBMTP_FILETYPE_GIF, ofGif},
      {LIBMTP_FILETYPE_PICT, ofPict}, {LIBMTP_FILETYPE_PNG, ofPng}, {LIBMTP_FILETYPE_VCALENDAR1, ofVCalendar},
      {LIBMTP_FILETYPE_VCALENDAR2, ofICalendar}, {LIBMTP_FILETYPE_VCARD2, ofVCard2},
      {LIBMTP_FILETYPE_VCARD3, ofVCard3}, {LIBMTP_FILETYPE_WINDOWSIMAGEFORMAT, ofWinImg},
      {LIBMTP_FILETYPE_WINEXEC, ofExecutable}, {LIBMTP_FILETYPE_TEXT, ofText}, {LIBMTP_FILETYPE_HTML, ofHtml},
      {LIBMTP_FILETYPE_AAC, ofAdvAudioCoding}, {LIBMTP_FILETYPE_FLAC, ofFlac}, {LIBMTP_FILETYPE_MP2, ofMp2},
      {LIBMTP_FILETYPE_M4A, ofM4a}, {LIBMTP_FILETYPE_DOC, ofMSWord}, {LIBMTP_FILETYPE_XML, ofXml},
      {LIBMTP_FILETYPE_XLS, ofMSExel}, {LIBMTP_FILETYPE_PPT, ofMSPowerpoint}, {LIBMTP_FILETYPE_MHT, ofCompiledHtml},
      {LIBMTP_FILETYPE_JP2, ofJp2}, {LIBMTP_FILETYPE_JPX, ofJpX}};
  // These types settle the content by themselves. Apart from playlists they leave Format at its
  // default, because the type names no particular format.
  switch (Type) {
    case LIBMTP_FILETYPE_FOLDER: Info.Content = ctFolder; return;
    case LIBMTP_FILETYPE_ALBUM: Info.Content = ctMixedContentAlbum; return;
    case LIBMTP_FILETYPE_PLAYLIST: Info.Content = ctPlayList; Info.Format = ofM3uPlaylist; return;
    case LIBMTP_FILETYPE_UNDEF_AUDIO: Info.Content = ctAudio; return;
    case LIBMTP_FILETYPE_QT:
    case LIBMTP_FILETYPE_UNDEF_VIDEO: Info.Content = ctVideo; return;
    default: break;
  }
  const auto f = formats.find(Type);
  // A type missing from the table falls back to the extension, so Name must already be filled in
  // when this is called.
  Info.Format = f != formats.end() ? f->second : ObjectFormatOfExtension(ExtractExt(Name));
  Info.Content = ContentTypeOfFormat(Info.Format);
}

// Fills Info from libmtp's record without taking ownership of it; the caller still destroys F.
// Folders get neither an original name nor a size.
void Describe(const LIBMTP_file_t &F, const QString &ParentId, TDeviceObjectInfo &Info) {
  Info = TDeviceObjectInfo();
  Info.Id = ObjectId(F.item_id);
  Info.ParentId = ParentId;
  Info.Name = QString::fromUtf8(F.filename ? F.filename : "");
  DescribeType(F.filetype, Info.Name, Info);
  if (Info.Content != ctFolder) {
    Info.OriginalName = Info.Name;
    Info.Size = qint64(F.filesize);
  }
  // libmtp turned the device's local date and time into an instant with the
  // computer's time zone; back in that zone it is the device's text again.
  TDateTime t = 0;
  // A date of 0 means the device gave none, and both fields then stay unset. The record holds only
  // a modification date, so it serves as the creation date as well.
  if (F.modificationdate > 0 && FileTimeToLocalDateTime(UnixTimeToFileTime(F.modificationdate), t))
    Info.Modified = Info.Created = t;
}

class TMtpConnection : public TDeviceConnection {
 public:
  explicit TMtpConnection(std::shared_ptr<TMtpSession> Session) : FSession(std::move(Session)) {}

  QString DeviceId() const override { return FSession->Id; }
  QString LastErrorText() const override { return FLastError; }
  std::shared_ptr<TMtpSession> Session() const { return FSession; }

  HRESULT ReadProperties(TDeviceProperties &P) override {
    P = TDeviceProperties();
    // Held until the method returns: other connections may share this session, and both the
    // device's storage list and its error stack change with the calls made on it.
    QMutexLocker lock(&FSession->Lock);
    if (FSession->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    LIBMTP_mtpdevice_t *d = FSession->Device;
    P.Manufacturer = TakeText(LIBMTP_Get_Manufacturername(d));
    P.Model = TakeText(LIBMTP_Get_Modelname(d));
    P.FriendlyName = TakeText(LIBMTP_Get_Friendlyname(d));
    if (P.FriendlyName.isEmpty()) P.FriendlyName = (P.Manufacturer + u' ' + P.Model).trimmed();
    P.Firmware = TakeText(LIBMTP_Get_Deviceversion(d));
    P.SerialNumber = TakeText(LIBMTP_Get_Serialnumber(d));
    P.Description = P.Model;
    P.Protocol = QStringLiteral("MTP");
    uint8_t max = 0, current = 0;
    // Requiring max above 0 keeps the division valid. The level is a percentage rounded down: 200
    // of 255 gives 78.
    if (LIBMTP_Get_Batterylevel(d, &max, &current) == 0 && max > 0) {
      P.PowerSource = 0;
      P.PowerLevel = quint32(current) * 100 / max;
    } else {
      P.PowerSource = 1;
    }
    FSession->TakeErrors();  // a device without a battery is no failure
    return 0;
  }

  HRESULT ListChildren(const QString &ParentId, QVector<TDeviceObjectInfo> &Children) override {
    Children.clear();
    QMutexLocker lock(&FSession->Lock);
    if (FSession->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    LIBMTP_mtpdevice_t *d = FSession->Device;
    if (ParentId == QLatin1String(DeviceObjectId)) {
      // Refreshes the list at d->storage. That list belongs to the device, so the loop only reads
      // it and frees nothing.
      if (LIBMTP_Get_Storage(d, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) return Failed();
      for (LIBMTP_devicestorage_t *s = d->storage; s; s = s->next) {
        TDeviceObjectInfo info;
        ReadStorage(*s, info);
        Children.append(info);
      }
      return 0;
    }
    quint32 storage = 0, parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
    // For a storage id, parent keeps the root value set above, which lists the storage's top
    // level. For an object id, parent becomes its handle, and the storage comes from FStorageOf; a
    // handle not met before is refused.
    if (!ParseId(ParentId, StoragePrefix, storage)) {
      if (!ParseId(ParentId, ObjectPrefix, parent) || !FStorageOf.contains(parent))
        return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
      storage = FStorageOf.value(parent);
    }
    // Errors left by earlier calls would make an empty folder look like a failure in the check
    // below.
    LIBMTP_Clear_Errorstack(d);
    LIBMTP_file_t *files = LIBMTP_Get_Files_And_Folders(d, storage, parent);
    // An empty folder and a failure both give no list; the error stack tells.
    if (!files && LIBMTP_Get_Errorstack(d)) return Failed();
    for (LIBMTP_file_t *f = files; f;) {
      TDeviceObjectInfo info;
      Describe(*f, ParentId, info);
      FStorageOf.insert(f->item_id, f->storage_id);
      Children.append(info);
      // Destroying an entry frees that entry alone, so the link to the next one has to be read
      // first.
      LIBMTP_file_t *next = f->next;
      LIBMTP_destroy_file_t(f);
      f = next;
    }
    return 0;
  }

  HRESULT ReadObject(const QString &Id, TDeviceObjectInfo &Info) override {
    QMutexLocker lock(&FSession->Lock);
    if (FSession->Gone) return DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
    LIBMTP_mtpdevice_t *d = FSession->Device;
    quint32 n = 0;
    if (ParseId(Id, StoragePrefix, n)) {
      if (LIBMTP_Get_Storage(d, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) return Failed();
      for (LIBMTP_devicestorage_t *s = d->storage; s; s = s->next)
        if (s->id == n) {
          ReadStorage(*s, Info);
          return 0;
        }
      return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
    }
    if (!ParseId(Id, ObjectPrefix, n)) return DeviceError(ERROR_FILE_NOT_FOUND_CODE);
    LIBMTP_file_t *f = LIBMTP_Get_Filemetadata(d, n);
    if (!f) return Failed();
    // A parent of 0 means the top level, where the parent is the storage itself. This gives the
    // same ParentId as a listing: "s10001" for a top-level file on storage 0x10001.
    Describe(*f, f->parent_id == 0 ? StorageId(f->storage_id) : ObjectId(f->parent_id), Info);
    FStorageOf.insert(f->item_id, f->storage_id);
    LIBMTP_destroy_file_t(f);
    return 0;
  }

  HRESULT OpenStream(const QString &Id, std::shared_ptr<QIODevice> &Stream, quint32 &BufferSize) override {
    Stream.reset();
    BufferSize = 0;
    TDeviceObjectInfo info;
    // ReadObject takes the session's lock itself and has released it on return, so none is taken
    // here.
    const HRESULT r = ReadObject(Id, info);
    if (r < 0) return r;
    // Storage ids also pass ReadObject and are turned away here. What remains is an object id that
    // has already been parsed once, so the result of the next ParseId needs no check.
    if (info.Content == ctFolder || info.Content == ctFunctionalObject) return DeviceError(ERROR_DIRECTORY_CODE);
    quint32 handle = 0;
    ParseId(Id, ObjectPrefix, handle);
    Stream = std::make_shared<TMtpObjectStream>(FSession, handle, info.Size);
    BufferSize = quint32(TMtpObjectStream::ChunkSize);
    return 0;
  }

 private:
  // Callers hold the session's lock. The text stored in FLastError is what LastErrorText hands
  // out.
  HRESULT Failed() { return FSession->FailureStatus(FLastError); }

  static void ReadStorage(const LIBMTP_devicestorage_t &S, TDeviceObjectInfo &Info) {
    Info = TDeviceObjectInfo();
    Info.Id = StorageId(S.id);
    Info.ParentId = QLatin1String(DeviceObjectId);
    Info.Content = ctFunctionalObject;
    Info.Name = QString::fromUtf8(S.StorageDescription ? S.StorageDescription : "").trimmed();
    if (Info.Name.isEmpty()) Info.Name = QString::fromUtf8(S.VolumeIdentifier ? S.VolumeIdentifier : "").trimmed();
    // The last resort is the id as eight hex digits: 0x10001 becomes "Storage 00010001".
    if (Info.Name.isEmpty()) Info.Name = QStringLiteral("Storage %1").arg(S.id, 8, IdBase, QLatin1Char('0'));
  }

  std::shared_ptr<TMtpSession> FSession;
  QHash<quint32, quint32> FStorageOf;  // object handle -> its storage
  QString FLastError;
};

}  // namespace

// The pointers are weak, so this map keeps no device open. An entry whose session has ended stays
// until Open replaces it, so each lookup has to test the result of lock().
struct TMtpDeviceBackend::TState {
  // The sessions opened through this backend: a device that is open is not
  // opened a second time to learn its name.
  std::map<QString, std::weak_ptr<TMtpSession>> Open;
};

TMtpDeviceBackend::TMtpDeviceBackend() : FState(new TState) {}
TMtpDeviceBackend::~TMtpDeviceBackend() = default;

QVector<TDeviceEntry> TMtpDeviceBackend::Enumerate() {
  QVector<TDeviceEntry> list;
  for (TMtpRawDevice &raw : DetectMtpDevices()) {
    std::shared_ptr<TMtpSession> session;
    const auto it = FState->Open.find(raw.Id);
    if (it != FState->Open.end()) session = it->second.lock();
    if (!session) {
      // Libmtp lists folder by folder, as ListChildren does, only on a device opened uncached. A
      // session made here is not entered in the map; it serves to read the name and is released at
      // the end of this pass.
      LIBMTP_mtpdevice_t *d = LIBMTP_Open_Raw_Device_Uncached(&raw.Raw);
      if (d) session = std::make_shared<TMtpSession>(d, raw.Id, raw.Raw.bus_location, raw.Raw.devnum);
    }
    TDeviceProperties p;
    // The result can be ignored: on failure the friendly name stays empty, and the vendor and
    // product from the detection data are used instead. A device that cannot be opened is
    // therefore still listed.
    if (session) TMtpConnection(session).ReadProperties(p);
    QString name = p.FriendlyName;
    if (name.isEmpty())
      name = (QString::fromUtf8(raw.Raw.device_entry.vendor ? raw.Raw.device_entry.vendor : "") + u' ' +
              QString::fromUtf8(raw.Raw.device_entry.product ? raw.Raw.device_entry.product : ""))
                 .trimmed();
    if (name.isEmpty()) name = QStringLiteral("MTP device");
    list.append({raw.Id, name});
  }
  return list;
}

std::unique_ptr<TDeviceConnection> TMtpDeviceBackend::Open(const QString &Id, HRESULT &Result) {
  const auto it = FState->Open.find(Id);
  if (it != FState->Open.end()) {
    // An expired session, or one marked Gone, falls through to a new detection, so a device
    // plugged in again can be opened under the same id.
    if (std::shared_ptr<TMtpSession> s = it->second.lock(); s && !s->Gone) {
      Result = 0;
      // Only the session is shared. The new connection starts with an empty FStorageOf and has to
      // meet folders itself before it can list them.
      return std::make_unique<TMtpConnection>(s);
    }
  }
  for (TMtpRawDevice &raw : DetectMtpDevices()) {
    if (raw.Id != Id) continue;
    LIBMTP_mtpdevice_t *d = LIBMTP_Open_Raw_Device_Uncached(&raw.Raw);
    if (!d) {
      // The device was detected but would not open, which is told apart from the "not connected"
      // result for an id that detection does not find.
      Result = DeviceError(ERROR_NOT_READY_CODE);
      return nullptr;
    }
    auto session = std::make_shared<TMtpSession>(d, raw.Id, raw.Raw.bus_location, raw.Raw.devnum);
    FState->Open[Id] = session;
    Result = 0;
    return std::make_unique<TMtpConnection>(session);
  }
  Result = DeviceError(ERROR_DEVICE_NOT_CONNECTED_CODE);
  return nullptr;
}
