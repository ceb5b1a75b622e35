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
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace bvtest;

namespace {

const QString kNoHelp = QStringLiteral("Help is not available on this system!");

// Builds a throwaway program tree for each test and replaces the browser with a recorder, so a
// test decides which pages exist and whether opening them succeeds.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = newTempDir(QStringLiteral("suite"));
    // The trailing slash is part of the value, and the test that sets PrgPath itself appends one
    // too.
    PrgPath = root + QStringLiteral("/bin/");
    QDir().mkpath(PrgPath);
    ClearMessageAnswers();
    TakeMessageLog();
    // The opener notes each URL before it returns openerAnswer, so refused pages are recorded as
    // well. It captures this fixture, which is why TearDown must remove it before the fixture is
    // destroyed.
    SetHelpOpener([this](const QUrl &url) {
      opened << url;
      return openerAnswer;
    });
  }
  void TearDown() override {
    SetHelpOpener(nullptr);
    ClearMessageAnswers();
  }
  // Paths are relative to the root and not to the program folder, so a test can place pages below
  // bin or below share.
  void page(const QString &relative) { writeFile(root + QLatin1Char('/') + relative, "<html></html>"); }
  // Texts of the messages shown since the last call.
  static QStringList messages() {
    QStringList texts;
    for (const TMessageRequest &r : TakeMessageLog()) texts << r.Message;
    return texts;
  }

  // Member initialisers run before SetUp, so this is set up while PrgPath still has its earlier
  // value.
  bvtest::ScopedValue<QString> prgPath{PrgPath};
  QString root;
  QList<QUrl> opened;
  // Set to false, it plays a system where no browser takes the page.
  bool openerAnswer = true;
};

// Counts the tooltip requests that reach the control itself.
class ProbeLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int toolTipEvents = 0;

 protected:
  // Event filters run before event(), so a request that a filter swallows is not counted. That
  // makes the counter show whether hints are really held back.
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) ++toolTipEvents;
    return QLabel::event(e);
  }
};

// sendEvent delivers at once, so the event may live on the stack and the counters can be read
// right after the call. It also passes through the event filters, which a direct call of event()
// would skip.
void askForToolTip(QWidget *w) {
  QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(HelpTest, OpensTheTopicPageOfTheProgramFolder) {
  page(QStringLiteral("bin/bve-help/bv-planer.html"));
  page(QStringLiteral("bin/bve-help/index.html"));
  ShowHelp(QStringLiteral("bv-planer.html"));
  // The part after # has to be split off before the file is looked up and then put back as the
  // URL's fragment. The path must equal that of the first call, with "options" held separately.
  ShowHelp(QStringLiteral("bv-planer.html#options"));
  // Without a topic the index page is opened.
  ShowHelp();
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(root + QStringLiteral("/bin/bve-help/bv-planer.html")));
  EXPECT_EQ(opened[1].toLocalFile(), opened[0].toLocalFile());
  EXPECT_EQ(opened[1].fragment(), QStringLiteral("options"));
  EXPECT_EQ(opened[2], QUrl::fromLocalFile(root + QStringLiteral("/bin/bve-help/index.html")));
  EXPECT_EQ(messages(), QStringList());
}

// No page exists below bin here, so the lookup has to go from the program folder to its sibling
// share/borvane. A topic found in neither place yields an empty URL.
TEST_F(HelpTest, InstalledSuiteKeepsItsHelpBelowShare) {
  page(QStringLiteral("share/borvane/bve-help/bv-mailkeep.html"));
  ShowHelp(QStringLiteral("bv-mailkeep.html"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(root + QStringLiteral("/share/borvane/bve-help/bv-mailkeep.html")));
  EXPECT_EQ(HelpPageUrl(QStringLiteral("bv-starter.html")), QUrl());
}

TEST_F(HelpTest, AMissingPageIsAnErrorAPageNoBrowserOpensIsNamed) {
  ShowHelp(QStringLiteral("bv-watchdog.html"));
  EXPECT_TRUE(opened.isEmpty());
  QList<TMessageRequest> log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Message, kNoHelp);
  EXPECT_EQ(log[0].Type, mdtError);
  EXPECT_EQ(log[0].Delay, 0);

  // The page is there but no browser opens it: the user learns where it is.
  page(QStringLiteral("bin/bve-help/bv-watchdog.html"));
  openerAnswer = false;
  ShowHelp(QStringLiteral("bv-watchdog.html#start"));
  // Still one entry in total: the first call found no page and did not reach the opener. The
  // message shown afterwards names the plain file path, without "#start".
  EXPECT_EQ(opened.size(), 1);
  log = TakeMessageLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].Type, mdtInformation);
  EXPECT_EQ(log[0].Message, "No browser could open the help page. You find it here:\r\n" + root +
                                "/bin/bve-help/bv-watchdog.html");
}

TEST_F(HelpTest, TheBuildHasAPageForEveryProgramAndTheirLinksLeadSomewhere) {
  // The build lays the pages out as below an installed prefix: bin/../share/borvane.
  PrgPath = QStringLiteral(BV_BIN_DIR) + QLatin1Char('/');
  const QUrl index = HelpPageUrl(QString());
  ASSERT_FALSE(index.isEmpty()) << "no help pages beside " << BV_BIN_DIR;
  // Both paths are made canonical because one may contain ".." or links where the other does not.
  EXPECT_EQ(QFileInfo(index.toLocalFile()).canonicalFilePath(),
            QFileInfo(QStringLiteral(BV_BIN_DIR "/../share/borvane/bve-help/index.html")).canonicalFilePath());
  const QDir folder = QFileInfo(index.toLocalFile()).dir();
  QStringList pages{QStringLiteral("index.html")};
  for (const char *program : {"bv-watchdog", "bv-device", "bv-mailkeep", "bv-starter", "bv-planer"}) {
    const QString name = QString::fromLatin1(program) + QStringLiteral(".html");
    EXPECT_FALSE(HelpPageUrl(name).isEmpty()) << program;
    pages << name;
  }
  // Every local link and style sheet of every page names a file that is there.
  const QRegularExpression link(QStringLiteral(R"re((?:href|src)="([^"#:]+)(?:#[^"]*)?")re"));
  for (const QString &name : pages) {
    QFile f(folder.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>"))) << name.toStdString();
    // The captured target stops at a # and may not contain a colon. So "index.html#top" is checked
    // as "index.html", while "https:..." and a bare "#top" do not match and are skipped.
    for (auto m = link.globalMatch(html); m.hasNext();) {
      const QString target = m.next().captured(1);
      EXPECT_TRUE(QFileInfo::exists(folder.filePath(target))) << name.toStdString() << " -> " << target.toStdString();
    }
  }
}

// One label sits directly on the form and one inside a group box, so a switch that reached only
// direct children would fail on the inner label.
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
  // Hints are held back by stopping the request, not by clearing the text, so switching them on
  // again needs no stored copy.
  EXPECT_EQ(inner->toolTip(), QStringLiteral("a hint")) << "the hint text is kept";

  SetShowHints(&form, true);
  // The repeated call must leave nothing behind that blocks or doubles a request: each label then
  // counts exactly one.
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
  // The input alternates label and pattern, separated by bars. "Text files|*.txt;*.log" becomes
  // one entry with the semicolon turned into a space, and "*.*" becomes "*", which also matches
  // names without a dot. A last label with no pattern, like "dangling", is dropped, and empty
  // input gives an empty list.
  const Case cases[] = {
      {"Log files|*.log|all|*.*", {"Log files (*.log)", "all (*)"}},
      {"Text files|*.txt;*.log", {"Text files (*.txt *.log)"}},
      {"Backup tasks|*.buj|all|*.*|dangling", {"Backup tasks (*.buj)", "all (*)"}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(FileDialogFilters(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}
