// The directory file list as a user meets it: a missing folder, opening
// subfolders with a double click, going back up to the given folder and never
// above it, also where links lead elsewhere.
#include "FocusChain.h"
#include "ui/controls/KxButtons.h"
#include "ui/folders/ShowFilesDlg.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

using bvtest::newTempDir;
using bvtest::writeFile;

namespace {

class ShowFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMessageAnswers();
    TakeMessageLog();
  }
  void TearDown() override { ClearMessageAnswers(); }
};

// Names the list shows, sorted, once it has read the folder.
QStringList shownNames(TShowFilesDialog &d, int expected) {
  QFileSystemModel *m = d.FilesModel;
  const QModelIndex root = d.lvFiles->rootIndex();
  (void)QTest::qWaitFor([&]() { return m->rowCount(root) == expected; }, bvtest::kWaitGuardMs);
  QStringList out;
  for (int i = 0; i < m->rowCount(root); ++i) out << m->fileName(m->index(i, 0, root));
  out.sort();
  return out;
}

// Double-clicks the entry of that name as a user would.
void doubleClick(TShowFilesDialog &d, const QString &name) {
  QFileSystemModel *m = d.FilesModel;
  const QModelIndex root = d.lvFiles->rootIndex();
  (void)QTest::qWaitFor([&]() { return m->index(d.CurrentDir() + QLatin1Char('/') + name).isValid() && m->rowCount(root) > 0; },
                  bvtest::kWaitGuardMs);
  const QModelIndex i = m->index(d.CurrentDir() + QLatin1Char('/') + name);
  ASSERT_TRUE(i.isValid()) << name.toStdString();
  d.lvFiles->scrollTo(i);
  const QPoint p = d.lvFiles->visualRect(i).center();
  QTest::mouseClick(d.lvFiles->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(d.lvFiles->viewport(), Qt::LeftButton, {}, p);
}

void runShown(TShowFilesDialog &d, const QString &title, const QString &dir, std::function<void()> act) {
  QTimer::singleShot(0, &d, [&d, act]() {
    if (!QTest::qWaitForWindowExposed(&d, bvtest::kWaitGuardMs)) ADD_FAILURE() << "not shown";
    // Keys go where the focus is: the dialog is the active window, as for a user.
    d.activateWindow();
    if (!QTest::qWaitForWindowActive(&d, bvtest::kWaitGuardMs)) ADD_FAILURE() << "not active";
    act();
    if (d.isVisible()) d.OKBtn->click();
  });
  d.Show(title, dir);
}

// The keyboard: Enter on a folder opens it, Enter elsewhere closes the list.
TEST_F(ShowFilesTest, EnterOpensAFolderOfTheList) {
  const QString t = newTempDir(QStringLiteral("keys"));
  QDir().mkpath(t + QStringLiteral("/only"));
  TShowFilesDialog d;
  QString opened;
  bool stillOpen = false;
  runShown(d, QString(), t, [&]() {
    (void)shownNames(d, 1);
    d.lvFiles->setFocus();
    d.lvFiles->setCurrentIndex(d.FilesModel->index(t + QStringLiteral("/only")));
    EXPECT_EQ(QApplication::focusWidget(), d.lvFiles);
    QTest::keyClick(d.lvFiles, Qt::Key_Return);
    opened = d.CurrentDir();
    stillOpen = d.isVisible();
    QTest::keyClick(d.lvFiles, Qt::Key_Escape);
  });
  EXPECT_EQ(opened, t + QStringLiteral("/only"));
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(ShowFilesTest, MissingFolderGivesOnlyTheError) {
  const QString gone = newTempDir(QStringLiteral("gone")) + QStringLiteral("/nothing");
  ShowDirectoryFiles(QStringLiteral("Profile"), gone);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Type, mdtError);
  EXPECT_EQ(log[0].Message, QStringLiteral("Directory not found:\r\n%1!").arg(gone));
}

TEST_F(ShowFilesTest, SubfolderOpensAndUpReturnsToTheGivenFolderButNoFurther) {
  const QString t = newTempDir(QStringLiteral("files"));
  QDir().mkpath(t + QStringLiteral("/sub/deeper"));
  writeFile(t + QStringLiteral("/top.txt"), "t");
  writeFile(t + QStringLiteral("/sub/in.txt"), "i");
  TShowFilesDialog d;
  QStringList top, inSub, back;
  QStringList chain;
  bool upAtStart = true, upInside = false, upAtEnd = true;
  QString panel, hint, title;
  runShown(d, QString(), t + QLatin1Char('/'), [&]() {
    title = d.windowTitle();
    top = shownNames(d, 2);
    upAtStart = d.btnDirUp->isEnabled();
    doubleClick(d, QStringLiteral("sub"));
    chain = FocusChain(&d).PlainNames();
    inSub = shownNames(d, 2);
    upInside = d.btnDirUp->isEnabled();
    panel = d.pnTop->text();
    hint = d.lvFiles->toolTip();
    doubleClick(d, QStringLiteral("deeper"));
    EXPECT_EQ(d.CurrentDir(), t + QStringLiteral("/sub/deeper"));
    QTest::mouseClick(d.btnDirUp, Qt::LeftButton);
    QTest::mouseClick(d.btnDirUp, Qt::LeftButton);
    back = shownNames(d, 2);
    upAtEnd = d.btnDirUp->isEnabled();
    d.DirUp();  // at the given folder nothing happens
  });
  EXPECT_EQ(title, QStringLiteral("Show files"));
  EXPECT_EQ(top, (QStringList{QStringLiteral("sub"), QStringLiteral("top.txt")}));
  EXPECT_FALSE(upAtStart);
  EXPECT_EQ(chain, (QStringList{QStringLiteral("Files"), QStringLiteral("One directory up"), QStringLiteral("Close")}));
  EXPECT_EQ(inSub, (QStringList{QStringLiteral("deeper"), QStringLiteral("in.txt")}));
  EXPECT_TRUE(upInside);
  EXPECT_EQ(panel, t + QStringLiteral("/sub"));
  EXPECT_EQ(hint, QStringLiteral("Directory: %1/sub").arg(t));
  EXPECT_EQ(back, top);
  EXPECT_FALSE(upAtEnd);
  EXPECT_EQ(d.CurrentDir(), t);
  EXPECT_EQ(d.RootName, t + QLatin1Char('/'));
}

// Links inside the folder lead to its parent and to the folder itself; the
// given folder may itself be a link. Up ends at the given folder every time.
TEST_F(ShowFilesTest, LinksNeverLeadUpAboveTheGivenFolder) {
  const QString t = newTempDir(QStringLiteral("links"));
  const QString root = t + QStringLiteral("/root");
  QDir().mkpath(root + QStringLiteral("/Sub"));
  writeFile(t + QStringLiteral("/outside.txt"), "o");
  ASSERT_TRUE(QFile::link(t, root + QStringLiteral("/parent")));
  ASSERT_TRUE(QFile::link(root, t + QStringLiteral("/rootlink")));

  struct Case {
    QString given;
    QStringList open;
    int ups;
  } cases[] = {
      {root, {QStringLiteral("parent")}, 3},
      {root, {QStringLiteral("parent"), QStringLiteral("root"), QStringLiteral("Sub")}, 4},
      {t + QStringLiteral("/rootlink"), {QStringLiteral("Sub")}, 2},
      {t + QStringLiteral("/rootlink"), {QStringLiteral("parent")}, 2},
  };
  for (const Case &c : cases) {
    TShowFilesDialog d;
    QString end;
    bool upEnabled = true;
    runShown(d, QStringLiteral("Links"), c.given, [&]() {
      for (const QString &name : c.open) doubleClick(d, name);
      for (int i = 0; i < c.ups; ++i) d.btnDirUp->click();
      end = d.CurrentDir();
      upEnabled = d.btnDirUp->isEnabled();
    });
    // The given folder, or the same folder reached again through a link below it.
    EXPECT_EQ(QFileInfo(end).canonicalFilePath(), QFileInfo(root).canonicalFilePath())
        << c.open.join(QLatin1Char('/')).toStdString();
    EXPECT_TRUE(end == c.given || end.startsWith(c.given + QLatin1Char('/'))) << end.toStdString();
    EXPECT_FALSE(upEnabled);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Links"));
  }
}

}  // namespace
