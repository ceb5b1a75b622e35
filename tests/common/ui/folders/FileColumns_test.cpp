// The file lists of the folder chooser and of the directory file list show
// their columns' texts whole at the dialogs' default sizes: a big file's size,
// a long type name, the date.
#include "ui/folders/FileColumns.h"
#include "ui/folders/ShellDirDlg.h"
#include "ui/folders/ShowFilesDlg.h"
#include "ui/forms/BvDialog.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// A guard against a test that never ends, long enough for a loaded machine.
constexpr int kWaitMs = bvtest::kWaitGuardMs;

// A folder whose files have long sizes and type names: a large database, a
// script, a document, and a name of some length.
QString FolderOfFiles() {
  const QString dir = bvtest::newTempDir(QStringLiteral("columns"));
  for (const char *name : {"places.sqlite", "prefs.js", "Quarterly report.odt", "notes.txt"})
    bvtest::writeFile(dir + QLatin1Char('/') + QLatin1String(name), "x");
  QFile big(dir + QStringLiteral("/places.sqlite"));
  EXPECT_TRUE(big.resize(Q_INT64_C(123456789012)));  // sparse: no disk space taken
  return dir;
}

// The texts of the list's rows, column by column, that its sections cut.
QStringList CutTexts(QTreeView *list) {
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  const QAbstractItemModel *model = list->model();
  const QModelIndex root = list->rootIndex();
  QStringList cut;
  for (int row = 0; row < model->rowCount(root); ++row) {
    for (int c = 1; c < 4; ++c) {
      const QString text = model->index(row, c, root).data().toString();
      const int room = list->header()->sectionSize(c) - margin;
      if (list->fontMetrics().horizontalAdvance(text) > room) cut << text;
    }
    // The name shares its column with the file's icon.
    const QModelIndex name = model->index(row, 0, root);
    if (list->sizeHintForIndex(name).width() > list->header()->sectionSize(0)) cut << name.data().toString();
  }
  return cut;
}

// Waits until the list shows its folder's rows with their sizes (the folder
// is read in the background, the files' details after their names).
void WaitForRows(QTreeView *list, int rows) {
  const auto complete = [&] {
    const QAbstractItemModel *m = list->model();
    const QModelIndex root = list->rootIndex();
    if (m->rowCount(root) != rows) return false;
    for (int row = 0; row < rows; ++row)
      if (m->index(row, 1, root).data().toString().isEmpty()) return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(complete, kWaitMs)) << list->model()->rowCount(list->rootIndex());
  // The columns follow the rows read in the background.
  QCoreApplication::processEvents();
}

// The type names come from the system's MIME database, which the test
// environment's data folders hide: each test runs in its own process, which
// then reads the system's.
class FileColumns : public ::testing::Test {
 protected:
  bvtest::ScopedEnv FDataDirs{"XDG_DATA_DIRS", "/usr/share"};
};

TEST_F(FileColumns, TheDirectoryFileListCutsNoTextAtItsDefaultSize) {
  const QString dir = FolderOfFiles();
  TShowFilesDialog d;
  QStringList cut{QStringLiteral("not shown")};
  QTimer::singleShot(0, &d, [&] {
    if (QTest::qWaitForWindowExposed(&d, kWaitMs)) {
      WaitForRows(d.lvFiles, 4);
      cut = CutTexts(d.lvFiles);
    }
    d.done(mrOk);
  });
  d.Show(QString(), dir);
  EXPECT_TRUE(cut.isEmpty()) << cut.join('|').toStdString();
}

TEST_F(FileColumns, TheFolderChoosersFileListCutsNoTextAtItsDefaultSize) {
  const QString dir = FolderOfFiles();
  TShellDirDialog d;
  QString chosen = dir;
  QStringList cut{QStringLiteral("not shown")};
  QTimer::singleShot(0, &d, [&] {
    if (QTest::qWaitForWindowExposed(&d, kWaitMs)) {
      d.cbxFiles->setChecked(true);
      WaitForRows(d.ShellListView, 4);
      cut = CutTexts(d.ShellListView);
    }
    d.done(mrCancel);
  });
  d.Execute(QString(), false, true, true, QString(), chosen);
  EXPECT_TRUE(cut.isEmpty()) << cut.join('|').toStdString();
}

TEST_F(FileColumns, TheNameTakesWhatTheOtherColumnsLeave) {
  const QString dir = FolderOfFiles();
  QTreeView list;
  QFileSystemModel model;
  list.setModel(&model);
  list.setRootIndex(model.setRootPath(dir));
  list.resize(900, 300);
  list.show();
  KeepFileColumnsFitted(&list);
  WaitForRows(&list, 4);
  QHeaderView *h = list.header();
  EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2) + h->sectionSize(3),
            list.viewport()->width());
  // Narrower: the name keeps at least ten characters; wider: it grows.
  const int wide = h->sectionSize(0);
  list.resize(300, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(h->sectionSize(0), 10 * list.fontMetrics().horizontalAdvance(QLatin1Char('X')));
  EXPECT_LT(h->sectionSize(0), wide);
}

}  // namespace
