// Help pages (opened through a seam, never in a real browser) and the hint
// switch of a window's controls.
#include "ui/forms/BvUtilsUi.h"

#include "BuConsts.h"
#include "ui/forms/ShowMessageDlg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace bvtest;

namespace {

const QString kNoHelp = QStringLiteral("Help is not available on this system!");

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = newTempDir(QStringLiteral("suite"));
    PrgPath = root + QStringLiteral("/bin/");
    QDir().mkpath(PrgPath);
    ClearMessageAnswers();
    TakeMessageLog();
    SetHelpOpener([this](const QUrl &url) {
      opened << url;
      return openerAnswer;
    });
  }
  void TearDown() override {
    SetHelpOpener(nullptr);
    ClearMessageAnswers();
  }
  void page(const QString &relative) { writeFile(root + QLatin1Char('/') + relative, "<html></html>"); }
  // Texts of the messages shown since the last call.
  static QStringList messages() {
    QStringList texts;
    for (const TMessageRequest &r : TakeMessageLog()) texts << r.Message;
    return texts;
  }

  bvtest::ScopedValue<QString> prgPath{PrgPath};
  QString root;
  QList<QUrl> opened;
  bool openerAnswer = true;
};

// Counts the tooltip requests that reach the control itself.
class ProbeLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int toolTipEvents = 0;

 protected:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) ++toolTipEvents;
    return QLabel::event(e);
  }
};

void askForToolTip(QWidget *w) {
  QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(HelpTest, OpensTheTopicPageOfTheProgramFolder) {
  page(QStringLiteral("bin/bve-help/bv-planer.html"));
  page(QStringLiteral("bin/bve-help/index.html"));
  ShowHelp(QStringLiteral("bv-planer.html"));
  ShowHelp(QStringLiteral("bv-planer.html#options"));
  ShowHelp();
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(root + QStringLiteral("/bin/bve-help/bv-planer.html")));
  EXPECT_EQ(opened[1].toLocalFile(), opened[0].toLocalFile());
  EXPECT_EQ(opened[1].fragment(), QStringLiteral("options"));
  EXPECT_EQ(opened[2], QUrl::fromLocalFile(root + QStringLiteral("/bin/bve-help/index.html")));
  EXPECT_EQ(messages(), QStringList());
}

TEST_F(HelpTest, InstalledSuiteKeepsItsHelpBelowShare) {
  page(QStringLiteral("share/borvane/bve-help/bv-mailkeep.html"));
  ShowHelp(QStringLiteral("bv-mailkeep.html"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(root + QStringLiteral("/share/borvane/bve-help/bv-mailkeep.html")));
  EXPECT_EQ(HelpPageUrl(QStringLiteral("bv-starter.html")), QUrl());
}

TEST_F(HelpTest, MissingPageOrNoBrowserShowsTheError) {
  ShowHelp(QStringLiteral("bv-watchdog.html"));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(messages(), QStringList{kNoHelp});

  page(QStringLiteral("bin/bve-help/bv-watchdog.html"));
  openerAnswer = false;
  ShowHelp(QStringLiteral("bv-watchdog.html"));
  EXPECT_EQ(opened.size(), 1);
  const QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Message, kNoHelp);
  EXPECT_EQ(log[0].Type, mdtError);
  EXPECT_EQ(log[0].Delay, 0);
}

TEST(SetShowHints, SwitchesEveryControlBelowThroughNestedContainers) {
  QWidget form;
  auto *outer = new ProbeLabel(QStringLiteral("outer"), &form);
  auto *box = new QGroupBox(&form);
  auto *inner = new ProbeLabel(QStringLiteral("inner"), box);
  for (ProbeLabel *l : {outer, inner}) l->setToolTip(QStringLiteral("a hint"));

  SetShowHints(&form, false);
  askForToolTip(outer);
  askForToolTip(inner);
  EXPECT_EQ(outer->toolTipEvents, 0);
  EXPECT_EQ(inner->toolTipEvents, 0);
  EXPECT_EQ(inner->property("bvShowHint").toBool(), false);
  EXPECT_EQ(inner->toolTip(), QStringLiteral("a hint")) << "the hint text is kept";

  SetShowHints(&form, true);
  SetShowHints(&form, true);  // twice changes nothing
  askForToolTip(outer);
  askForToolTip(inner);
  EXPECT_EQ(outer->toolTipEvents, 1);
  EXPECT_EQ(inner->toolTipEvents, 1);
  EXPECT_EQ(inner->property("bvShowHint").toBool(), true);
}

TEST(FileDialogFilters, SuiteFiltersBecomeQtNameFilters) {
  struct Case {
    const char *filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"Log files|*.log|all|*.*", {"Log files (*.log)", "all (*)"}},
      {"Text files|*.txt;*.log", {"Text files (*.txt *.log)"}},
      {"Backup tasks|*.buj|all|*.*|dangling", {"Backup tasks (*.buj)", "all (*)"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(FileDialogFilters(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}
