// The backup run's names over several runs of one device folder, with files
// added, removed and re-dated between them: each file's copy stays under its
// name and holds its own bytes (read back with gzip and unzip), and folders
// of any depth are copied.
#include "PocketsafeFixture.h"

#include "Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace bvtest;

namespace {

TDateTime at(int y, int m, int d) { return DateTimeOfDate(QDate(y, m, d)) + 0.5; }

class DeviceRunNames : public DeviceRunFixture {
 protected:
  // The bytes of a copy, unpacked by the tools people use.
  QByteArray CopyData(const QString &Target) const {
    if (Target.endsWith(QStringLiteral(".gz"))) return run(QStringLiteral("gzip"), {QStringLiteral("-dc"), Target}).out;
    if (Target.endsWith(QStringLiteral(".zip")))
      return run(QStringLiteral("unzip"), {QStringLiteral("-p"), Target}).out;
    return readFile(Target);
  }

  // One run: every target goes to one device file for good, and each file
  // on the device now has its bytes in its target; what was copied of files
  // gone since stays as it was.
  void RunAndCheck(const char *Step) {
    SCOPED_TRACE(Step);
    content()->Refresh();
    QHash<QString, QString> now;  // target -> device id, this run
    backup->OnTarget = [&](const TPortableDeviceObject &File, const QString &Target) {
      now.insert(Target, File.ObjectID());
      const QString owner = owners.value(Target.toCaseFolded(), File.ObjectID());
      EXPECT_EQ(owner, File.ObjectID()) << Target.toStdString() << " went to another file";
      owners.insert(Target.toCaseFolded(), File.ObjectID());
    };
    runFolders({"s1"});
    EXPECT_TRUE(backup->LogLines().filter(QStringLiteral("***")).isEmpty()) << log().toStdString();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
      const QByteArray data = state->Find(*it)->Data;
      EXPECT_EQ(CopyData(it.key()), data) << it.key().toStdString();
      copies.insert(it.key(), data);
    }
    for (auto it = copies.constBegin(); it != copies.constEnd(); ++it)
      EXPECT_EQ(CopyData(it.key()), *it) << it.key().toStdString() << " changed";
    EXPECT_EQ(destFiles().size(), copies.size()) << destFiles().join(u' ').toStdString();
  }

  void Remove(const char *Id) {
    for (int i = 0; i < state->Objects.size(); ++i)
      if (state->Objects[i].Info.Id == QLatin1String(Id)) state->Objects.removeAt(i--);
  }

  QHash<QString, QString> owners;      // case-folded target -> device id, over all runs
  QHash<QString, QByteArray> copies;   // target -> the bytes it must hold
};

TEST_F(DeviceRunNames, EachCopyStaysItsFilesOwnFromRunToRun) {
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    state->Objects.clear();
    QDir(dest).removeRecursively();
    owners.clear();
    copies.clear();
    state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
    state->Add("b1", "s1", "b:.txt", ctDocument, "b colon", at(2024, 1, 1));
    state->Add("b2", "s1", "b?.txt", ctDocument, "b question", at(2024, 1, 1));
    state->Add("p1", "s1", "p?.jpg", ctImage, "p question", at(2024, 1, 1));
    state->Add("c1", "s1", "c:.txt", ctDocument, "c colon", at(2024, 1, 1));
    state->Add("c2", "s1", "c?.txt", ctDocument, "c question", at(2024, 2, 1));
    state->Add("d1", "s1", "d:", ctFolder);
    state->Add("d1f", "d1", "in.txt", ctDocument, "in d colon", at(2024, 1, 1));
    state->Add("d2", "s1", "d?", ctFolder);
    state->Add("d2f", "d2", "in.txt", ctDocument, "in d question", at(2024, 1, 1));
    if (mode == 0) open();
    options.Compress = mode > 0;
    options.ZipCompress = mode == 2;
    RunAndCheck("first");
    // Older, sorting first: it takes no name of another, and is copied.
    state->Add("b3", "s1", "b*.txt", ctDocument, "b star", at(2023, 1, 1));
    // Newer, sorting first: it takes no name of another.
    state->Add("p2", "s1", "p<.jpg", ctImage, "p less", at(2025, 1, 1));
    // A folder sorting first.
    state->Add("d3", "s1", "d*", ctFolder);
    state->Add("d3f", "d3", "in.txt", ctDocument, "in d star", at(2024, 1, 1));
    RunAndCheck("added");
    EXPECT_TRUE(log().contains(QStringLiteral("+ Copied: b*.txt"))) << log().toStdString();
    // Deleted on the device: its copy stays, nobody takes its name.
    Remove("c1");
    Remove("d1f");
    Remove("d1");
    RunAndCheck("removed");
    EXPECT_FALSE(log().contains(QStringLiteral("+ Updated"))) << log().toStdString();
    // Re-dated with new bytes: updated in its own copy.
    state->Find(QStringLiteral("c2"))->Data = "c question, later";
    state->Find(QStringLiteral("c2"))->Info.Modified = at(2025, 6, 1);
    state->Find(QStringLiteral("c2"))->Info.Size = 17;
    // A new file of a name that needs no change, where a changed name's copy lies.
    state->Add("c3", "s1", "c_.txt", ctDocument, "c underscore", at(2025, 1, 1));
    RunAndCheck("re-dated");
    EXPECT_TRUE(log().contains(QStringLiteral("+ Updated: c?.txt"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("! \"c_.txt\" is stored as \"c_ (3).txt"))) << log().toStdString();
  }
}

// Folders deeper than any fixed limit are copied whole, the deepest first.
TEST_F(DeviceRunNames, FoldersOfAnyDepthAreCopied) {
  constexpr int Depth = 700;
  state->Add("s1", DeviceObjectId, "S", ctFunctionalObject);
  QString parent = QStringLiteral("s1");
  for (int i = 0; i < Depth; ++i) {
    const QString id = QStringLiteral("f%1").arg(i);
    state->Add(id, parent, QStringLiteral("d"), ctFolder);
    parent = id;
  }
  state->Add("deep", parent, "deep.txt", ctDocument, "at the bottom");
  open();
  EXPECT_EQ(content()->FolderCount(), Depth);
  runFolders({"s1"});
  const QString bottom = dest + QStringLiteral("/S") + QStringLiteral("/d").repeated(Depth) + QStringLiteral("/deep.txt");
  EXPECT_EQ(readFile(bottom), QByteArray("at the bottom"));
  EXPECT_TRUE(backup->LogLines().filter(QStringLiteral("***")).isEmpty());
  EXPECT_EQ(backup->LogLines().filter(QStringLiteral("Subdirectory: ")).size(), Depth + 1);
  EXPECT_TRUE(log().endsWith(QStringLiteral("  1 file copied"))) << log().right(200).toStdString();
}

}  // namespace
