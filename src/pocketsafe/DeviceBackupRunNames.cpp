// The backup run's names at the destination: each storage, folder and file
// gets one of its own, decided per device folder from its children's names.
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

const QHash<int, TTargetName> &TDeviceBackupRun::TargetsBelow(const TPortableDeviceObject &Parent) {
  auto names = FTargets.find(Parent.Index());
  if (names != FTargets.end()) return *names;
  // All children of the folder at once, whatever the filter: a file's name
  // must not depend on which of its neighbours a run takes.
  QVector<int> children;
  QVector<TTargetRequest> requests;
  for (int c = 0; c < Parent.ChildCount(); ++c) {
    const TPortableDeviceObject *child = Parent.GetChild(c);
    if (!child || !HasTarget(*child)) continue;
    const QString name = child->DisplayName();
    const bool file = child->ObjectType() == otFile;
    children += child->Index();
    requests += TTargetRequest{name, file ? TargetSuffix(name) : QString(), file ? SuffixReserve : 0};
  }
  // The device's own folder (when it is chosen) sits beside its storages; it
  // yields to them, so that a card named like its storage keeps that name.
  if (Parent.ObjectType() == otDevice) {
    children += Parent.Index();
    requests += TTargetRequest{Parent.DisplayName(), QString(), 0, true};
  }
  QVector<TTargetName> given = UniqueTargetNames(requests);
  QHash<int, TTargetName> byObject;
  for (int i = 0; i < given.size(); ++i) {
    if (given[i].TakenBy >= 0) given[i].TakenBy = children[given[i].TakenBy];
    byObject.insert(children[i], given[i]);
  }
  return *FTargets.insert(Parent.Index(), byObject);
}

TTargetName TDeviceBackupRun::TargetOf(const TPortableDeviceObject &Obj) {
  if (Obj.ObjectType() == otDevice) return TargetsBelow(Obj).value(Obj.Index());
  const TPortableDeviceObject *parent = FDevice->Content()->GetObject(Obj.ParentIndex());
  if (parent && HasTarget(Obj)) return TargetsBelow(*parent).value(Obj.Index());
  TTargetName own;
  own.Name = SafeDeviceName(Obj.DisplayName());
  return own;
}

QString TDeviceBackupRun::TargetPath(const TPortableDeviceObject &Obj) {
  QStringList parts;
  const TPortableDeviceContent *content = FDevice->Content();
  // Up to the storage; never more steps than objects, whatever the device says.
  const TPortableDeviceObject *o = &Obj;
  for (int steps = 0; o && steps < content->ObjectCount(); ++steps) {
    parts.prepend(TargetOf(*o).Name);
    if (o->ObjectType() != otFolder) break;
    o = content->GetObject(o->ParentIndex());
    if (o && o->ObjectType() == otDevice) break;
  }
  return parts.join(u'/');
}

void TDeviceBackupRun::LogRenamed(const TPortableDeviceObject &Obj, const TTargetName &Name) {
  const TPortableDeviceObject *other = FDevice->Content()->GetObject(Name.TakenBy);
  // The other one's own name there: it may differ from this one's wish in case only.
  Log(QStringLiteral("! ") + SafeFormat(BvTr("\"%s\" is stored as \"%s\" because \"%s\" is stored as \"%s\""),
                                        ShownDeviceName(Obj.DisplayName()), ShownDeviceName(Name.Name),
                                        other ? ShownDeviceName(other->DisplayName()) : QString(),
                                        ShownDeviceName(other ? TargetOf(*other).Name : Name.Wanted)),
      FileIndent);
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
