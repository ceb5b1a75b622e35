// The backup run's names at the destination: each storage, folder and file
// gets one of its own, given once in its destination folder and kept there
// (NameRecord.h).
#include "DeviceBackupRun.h"

#include "GnuGetText.h"
#include "PathUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "pocketsafe/devices/DeviceContent.h"
#include "pocketsafe/devices/PortableDeviceUtils.h"

#include <QStringList>

namespace {
// A file's target gets ".zip" or ".gz" appended: its name keeps room for it
// whatever the options, so it does not change when they do.
constexpr int SuffixReserve = 4;

bool HasTarget(const TPortableDeviceObject &Obj) {
  const TObjectType t = Obj.ObjectType();
  return t == otRoot || t == otFolder || t == otFile;
}
}  // namespace

bool TDeviceBackupRun::Compressed(const QString &Name) const {
  const QString ext = ExtractExt(Name);
  return FOptions.Compress && !(!ext.isEmpty() && FNoComp.Contains(ext));
}

QString TDeviceBackupRun::TargetSuffix(const QString &Name) const {
  if (FOptions.Compress && FOptions.ZipCompress) return QStringLiteral(".zip");
  return Compressed(Name) ? QStringLiteral(".gz") : QString();
}

TNameRecord &TDeviceBackupRun::RecordOf(const QString &Below, const TDestFolder &Folder) {
  auto it = FRecords.find(Below);
  if (it != FRecords.end() && FRecordsRead.contains(Below)) return **it;
  // Read anew whenever the folder is held again: another run may have given
  // names there meanwhile.
  auto record = std::make_shared<TNameRecord>(Folder);
  if (it != FRecords.end()) record->TakeTurns(**it);
  FRecordsRead.insert(Below);
  const QString file = JoinPath(Folder.Shown(), QLatin1String(StoredNamesFileName));
  if (record->State() == TNameRecord::nsDamaged)
    LogError(SafeFormat(BvTr("The record of stored names \"%s\" is damaged (%s): it is kept as \"%s\", and what "
                             "the folder held before is left as it is"),
                        file, record->Error(), file + QStringLiteral(".damaged")));
  else if (record->State() == TNameRecord::nsUnreadable)
    LogError(SafeFormat(BvTr("The record of stored names \"%s\" cannot be read: %s"), file, record->Error()));
  return **FRecords.insert(Below, record);
}

std::shared_ptr<const QHash<int, TTargetName>> TDeviceBackupRun::NamesBelow(const TPortableDeviceObject &Parent,
                                                                            const QString &Below) {
  const QString key = QString::number(Parent.Index()) + u'\n' + Below;
  if (const auto it = FTargets.constFind(key); it != FTargets.constEnd()) return *it;
  // All children of the folder at once, whatever the filter: a name is
  // given once and kept, whichever run first meets its file.
  QVector<int> children;
  QVector<TTargetRequest> requests;
  for (int c = 0; c < Parent.ChildCount(); ++c) {
    const TPortableDeviceObject *child = Parent.GetChild(c);
    if (!child || !HasTarget(*child)) continue;
    const QString name = child->DisplayName();
    const bool file = child->ObjectType() == otFile;
    children += child->Index();
    requests += TTargetRequest{name, file ? TargetSuffix(name) : QString(), file ? SuffixReserve : 0, false, !file};
  }
  // The device's own folder (when it is chosen) sits beside its storages; it
  // yields to them, so that a card named like its storage keeps that name.
  if (Parent.ObjectType() == otDevice) {
    children += Parent.Index();
    requests += TTargetRequest{Parent.DisplayName(), QString(), 0, true, true};
  }
  return GiveNames(key, Below, children, requests);
}

std::shared_ptr<const QHash<int, TTargetName>> TDeviceBackupRun::GiveNames(const QString &Key, const QString &Below,
                                                                           const QVector<int> &Objects,
                                                                           const QVector<TTargetRequest> &Requests) {
  std::shared_ptr<QHash<int, TTargetName>> names;
  // The folder is made here, before anything goes into it; one that cannot
  // be made or is a link takes what would go there with it.
  TDestFolder folder;
  // From reading the record until the names are saved in it, the folder is
  // this run's alone: two runs never give one name twice or drop the
  // other's lines.
  if (!OpenDest(Below, folder) || !HoldFolder(Below, folder)) {
    FTargets.insert(Key, names);
    return names;
  }
  CleanFolder(Below, folder);
  TNameRecord &record = RecordOf(Below, folder);
  QVector<TTargetName> given;
  const bool gave = record.Give(folder, Requests, given);
  if (gave && record.Changed() && StageHook()) StageHook()(rsNames);
  if (!gave) {
    // An unreadable record was reported when it was read.
    if (record.State() != TNameRecord::nsUnreadable)
      LogError(SafeFormat(BvTr("Could not read the directory \"%s\": %s"), folder.Shown(), record.Error()));
  } else if (!record.Save(folder)) {
    // Copies under names nobody keeps would stand in the way of their own files later.
    LogError(SafeFormat(BvTr("The names given in \"%s\" could not be kept: %s"), folder.Shown(), record.Error()));
  } else {
    names = std::make_shared<QHash<int, TTargetName>>();
    for (int i = 0; i < given.size(); ++i) names->insert(Objects[i], given[i]);
  }
  FTargets.insert(Key, names);
  return names;
}

bool TDeviceBackupRun::TargetPath(const TPortableDeviceObject &Obj, TTargetName &Own, QString &Below) {
  const TPortableDeviceContent *content = FDevice->Content();
  // Up to the storage; never more steps than objects, whatever the device says.
  QVector<const TPortableDeviceObject *> chain;
  for (const TPortableDeviceObject *o = &Obj; o && chain.size() < content->ObjectCount();) {
    chain.prepend(o);
    if (o->ObjectType() != otFolder) break;
    o = content->GetObject(o->ParentIndex());
    if (o && o->ObjectType() == otDevice) break;
  }
  QString dir;
  for (const TPortableDeviceObject *o : chain) {
    const TPortableDeviceObject *parent =
        o->ObjectType() == otDevice ? o : content->GetObject(o->ParentIndex());
    if (!parent || (!HasTarget(*o) && o->ObjectType() != otDevice)) {
      Own = TTargetName();
      Own.Name = SafeDeviceName(o->DisplayName());
    } else if (o == chain.first() && o->ObjectType() != otDevice && parent->ObjectType() != otDevice) {
      // A storage that a device shows below one of its folders lands beside
      // the storages, named by its whole path: two of one name in different
      // places keep names of their own.
      const QString key = QStringLiteral("path\n") + QString::number(o->Index()) + u'\n' + dir;
      const auto known = FTargets.constFind(key);
      const auto names = known != FTargets.constEnd()
                             ? *known
                             : GiveNames(key, dir, {o->Index()}, {TTargetRequest{o->Path(), QString(), 0, false, true}});
      if (!names) return false;
      Own = names->value(o->Index());
    } else {
      const auto names = NamesBelow(*parent, dir);
      if (!names) return false;
      Own = names->value(o->Index());
    }
    dir = JoinBelow(dir, Own.Name);
  }
  Below = dir;
  return true;
}

void TDeviceBackupRun::LogRenamed(const TPortableDeviceObject &Obj, const TTargetName &Name) {
  if (!Name.Taken) return;
  const QString shown = ShownDeviceName(Obj.DisplayName());
  const QString stored = ShownDeviceName(Name.Name);
  QString text;
  if (!Name.HeldBy.isEmpty())
    // The other one's own name there: it may differ from this one's wish in case only.
    text = SafeFormat(BvTr("\"%s\" is stored as \"%s\" because \"%s\" is stored as \"%s\""), shown, stored,
                      ShownDeviceName(Name.HeldBy), ShownDeviceName(Name.HeldAs));
  else if (!Name.HeldAs.isEmpty())
    text = SafeFormat(BvTr("\"%s\" is stored as \"%s\" because \"%s\" was there already"), shown, stored,
                      ShownDeviceName(Name.HeldAs));
  else
    text = SafeFormat(BvTr("\"%s\" is stored as \"%s\""), shown, stored);
  Log(QStringLiteral("! ") + text, FileIndent);
}

int TDeviceBackupRun::CountFiles(const QVector<int> &Folders) const {
  const TPortableDeviceContent *content = FDevice->Content();
  int count = 0;
  for (const int f : Folders) {
    // Folders are entered once each per chosen folder: the tree is no loop.
    QVector<const TPortableDeviceObject *> pending{content->GetObject(f)};
    while (!pending.isEmpty()) {
      const TPortableDeviceObject *o = pending.takeLast();
      if (!o) continue;
      for (int c = 0; c < o->ChildCount(); ++c) {
        const TPortableDeviceObject *child = o->GetChild(c);
        if (!child) continue;
        if (child->ObjectType() == otFolder) pending += child;
        if (child->ObjectType() == otFile && FOptions.Filter.MatchesFilter(child->DisplayName())) ++count;
      }
    }
  }
  return count;
}
