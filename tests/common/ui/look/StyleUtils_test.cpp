// Light and dark looks: the palettes people read, the switch between looks, the
// desktop's preference (settings portal on a private session bus, GNOME's
// setting, default light) and the colours the own controls ask for.
#include "MockLogind.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/StyleUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProxyStyle>
#include <QPushButton>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <cmath>

namespace {

// WCAG contrast ratio of two colours (1 .. 21).
double Luminance(const QColor &c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
double Contrast(const QColor &a, const QColor &b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStyleNamesForTests();
    SetGnomeColorSchemeReader(nullptr);
    ClearMessageAnswers();
    TakeMessageLog();
    SetHeadlessMessages(hmOn);
  }
  void TearDown() override {
    ResetStyleNamesForTests();
    SetGnomeColorSchemeReader(nullptr);
    SetHeadlessMessages(hmAuto);
  }
};

// Texts must be readable on their backgrounds in both looks, and disabled
// texts must look different from enabled ones yet stay legible.
TEST_F(StyleTest, BothLooksKeepTextsReadable) {
  for (const char *name : {NativeStyleName, DarkStyleNameWin10}) {
    SCOPED_TRACE(name);
    QPalette p;
    ASSERT_TRUE(StylePalette(QString::fromLatin1(name), p));
    const struct {
      QPalette::ColorRole fg, bg;
      double min;
    } pairs[] = {{QPalette::Text, QPalette::Base, 7},          {QPalette::WindowText, QPalette::Window, 7},
                 {QPalette::ButtonText, QPalette::Button, 7},  {QPalette::HighlightedText, QPalette::Highlight, 3},
                 {QPalette::ToolTipText, QPalette::ToolTipBase, 7}, {QPalette::Link, QPalette::Base, 4.5},
                 {QPalette::PlaceholderText, QPalette::Base, 3}};
    for (const auto &pr : pairs)
      EXPECT_GE(Contrast(p.color(QPalette::Active, pr.fg), p.color(QPalette::Active, pr.bg)), pr.min)
          << pr.fg << " on " << pr.bg;
    for (QPalette::ColorRole fg : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
      const QColor on = p.color(QPalette::Active, fg), off = p.color(QPalette::Disabled, fg);
      EXPECT_GE(ColorDistance(on, off), 50) << fg;
    }
  }
  // The dark palette is the suite's own: selections and disabled texts are held
  // to more than the platform's light palette gives.
  const QPalette dark = DarkPalette();
  EXPECT_GE(Contrast(dark.color(QPalette::HighlightedText), dark.color(QPalette::Highlight)), 4.5);
  for (const auto &[fg, bg] : {std::pair{QPalette::Text, QPalette::Base}, std::pair{QPalette::WindowText, QPalette::Window},
                               std::pair{QPalette::ButtonText, QPalette::Button}})
    EXPECT_GE(Contrast(dark.color(QPalette::Disabled, fg), dark.color(QPalette::Disabled, bg)), 3) << fg;
  EXPECT_LT(Luminance(dark.color(QPalette::Window)), 0.05);
  EXPECT_LT(Luminance(dark.color(QPalette::Base)), 0.05);
  EXPECT_EQ(dark.color(QPalette::Window), QColor(32, 32, 32));
  EXPECT_EQ(dark.color(QPalette::Highlight), QColor(0, 103, 192));
  QPalette unknown;
  EXPECT_FALSE(StylePalette(QStringLiteral("Carbon"), unknown));
}

TEST_F(StyleTest, SwitchesLookOnceAndBack) {
  const QColor startWindow = QApplication::palette().color(QPalette::Window);
  const QColor startTip = QToolTip::palette().color(QPalette::ToolTipBase);
  QPushButton button(QStringLiteral("OK"));
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  EXPECT_EQ(LightStyleName(), QStringLiteral("Windows"));
  EXPECT_EQ(DarkStyleName(), QStringLiteral("Windows10 Dark"));

  ASSERT_TRUE(SetDarkMode(true));
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows10 Dark"));
  auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->baseStyle()->name().toLower(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(32, 32, 32));
  // Existing widgets take the look too.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(button.palette().color(QPalette::Button), QColor(51, 51, 51));
  // Tooltips, which Qt keeps apart, are dark too, not pale yellow.
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), DarkPalette().color(QPalette::ToolTipBase));
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), DarkPalette().color(QPalette::ToolTipText));
  QStyle *const first = QApplication::style();
  ASSERT_TRUE(SetDarkMode(true));
  EXPECT_EQ(QApplication::style(), first) << "the second call switched again";

  ASSERT_TRUE(SetDarkMode(false));
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), startWindow);
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), startTip);
  EXPECT_TRUE(TakeMessageLog().isEmpty());
}

// Names compare without regard to case; before InitStyleNames both looks are
// the start look, so asking for dark changes nothing.
TEST_F(StyleTest, NamesAndStartLook) {
  QStyle *const before = QApplication::style();
  EXPECT_EQ(DarkStyleName(), StartStyleName());
  EXPECT_TRUE(SetDarkMode(true));
  EXPECT_EQ(QApplication::style(), before);
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows"));

  InitStyleNames(QStringLiteral("WINDOWS10 dark"));
  ASSERT_TRUE(SetDarkMode(true));
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(43, 43, 43));
  QStyle *const dark = QApplication::style();
  InitStyleNames(QStringLiteral("Windows10 Dark"));
  EXPECT_TRUE(SetDarkMode(true));
  EXPECT_EQ(QApplication::style(), dark);
}

TEST_F(StyleTest, UnknownLookIsReportedAndNothingChanges) {
  QStyle *const before = QApplication::style();
  QStringList reports;
  SetStyleErrorHandler([&reports](const QString &Text) { reports << Text; });
  InitStyleNames(QStringLiteral("Carbon"));
  EXPECT_FALSE(SetDarkMode(true));
  SetStyleErrorHandler(nullptr);
  EXPECT_EQ(QApplication::style(), before);
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows"));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(QStringLiteral("Carbon"))) << reports[0].toStdString();
}

TEST(ColorDistanceTest, Cases) {
  const struct {
    TColor a, b;
    int distance;
  } cases[] = {
      {clBtnFace, clWhite, 255},         // a system colour against a plain one
      {clWhite, clBtnFace, 255},         //
      {clBlack, clWhite, 255},           //
      {0x102030, 0x2E3E4E, 30},          // 30 in each part
      {0x00FF00, 0x00FF00, 0},           //
      {clBtnFace, clBtnFace, 0},         //
      {0x000000, 0x00003C, 35},          // 60 in red alone: sqrt(3600 / 3)
      {clNone, clWhite, 255},            // special values count as not plain
      {clWindow, clBtnFace, 6},          // two system colours: their low bytes
  };
  for (const auto &c : cases) EXPECT_EQ(ColorDistance(c.a, c.b), c.distance) << std::hex << c.a << " " << c.b;
  EXPECT_EQ(ColorDistance(QColor(0, 0, 0), QColor(255, 255, 255)), 255);
  EXPECT_EQ(ColorDistance(QColor(10, 10, 10), QColor(40, 40, 40)), 30);
}

TEST_F(StyleTest, StyledColorsFollowTheActiveLook) {
  const TColor red = 0x0000FF;
  EXPECT_EQ(GetStyledColor(scWindow, red), red);
  EXPECT_EQ(GetStyledFontColor(sfWindowTextNormal, red), red);
  EXPECT_EQ(GetStyledSysColor(clBtnFace), clBtnFace);

  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  ASSERT_TRUE(SetDarkMode(true));
  const struct {
    TColor got, want;
    const char *what;
  } cases[] = {
      {GetStyledColor(scWindow, red), 0x202020, "window"},
      {GetStyledColor(scEdit, red), 0x2B2B2B, "edit"},
      {GetStyledColor(scButtonNormal, red), 0x333333, "button"},
      {GetStyledFontColor(sfWindowTextNormal, red), clWhite, "window text"},
      {GetStyledFontColor(sfEditBoxTextDisabled, red), 0x808080, "disabled edit text"},
      {GetStyledFontColor(sfListItemTextSelected, red), clWhite, "selected item"},
      {GetStyledSysColor(clBtnFace), 0x333333, "clBtnFace"},
      {GetStyledSysColor(clWindow), 0x2B2B2B, "clWindow"},
      {GetStyledSysColor(clWindowText), clWhite, "clWindowText"},
      {GetStyledSysColor(clHighlight), 0xC06700, "clHighlight"},  // 0x00BBGGRR
      {GetStyledSysColor(clGrayText), 0x808080, "clGrayText"},
      {GetStyledSysColor(red), red, "plain colour"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what << std::hex << " got " << c.got;
}

// ---- the desktop's preference ------------------------------------------------

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// python for a Settings method answering the appearance namespace only, as the
// portal does (other namespaces: NotFound).
QString PortalMethod(const QString &value) {
  return QStringLiteral(
             "if args[0] != 'org.freedesktop.appearance' or args[1] != 'color-scheme':\n"
             "    raise dbus.exceptions.DBusException('not found', name='org.freedesktop.portal.Error.NotFound')\n"
             "ret = %1")
      .arg(value);
}

TEST_F(StyleTest, PortalPreferenceDecidesFirst) {
  const struct {
    const char *name;
    const char *readOne;  // python value; nullptr: the portal lacks ReadOne
    const char *read;     // python value of the old Read; nullptr: no Read
    const char *gnome;
    int scheme;
    bool dark;
  } cases[] = {
      {"portal dark", "dbus.UInt32(1)", nullptr, "'default'", 1, true},
      {"portal light beats GNOME", "dbus.UInt32(2)", nullptr, "'prefer-dark'", 2, false},
      {"no preference: GNOME dark", "dbus.UInt32(0)", nullptr, "'prefer-dark'", 0, true},
      {"no preference: GNOME default", "dbus.UInt32(0)", nullptr, "'default'", 0, false},
      {"old portal, Read only", nullptr, "dbus.UInt32(1, variant_level=1)", "'default'", 1, true},
      {"portal errs: GNOME decides", "dbus.UInt32(9) if False else (_ for _ in ()).throw(dbus.exceptions.DBusException('x', name='org.freedesktop.portal.Error.NotFound'))",
       nullptr, "'prefer-dark'", -1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bvtest::PrivateBus bus("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    ASSERT_TRUE(bus.startMock({QStringLiteral("--session"), kPortal, kPortalPath, kSettings}, kPortal))
        << bus.error().toStdString();
    if (c.readOne) {
      ASSERT_TRUE(bus.addMethod(kPortal, kPortalPath, kSettings, QStringLiteral("ReadOne"), QStringLiteral("ss"),
                                QStringLiteral("v"), PortalMethod(QString::fromLatin1(c.readOne))));
    }
    if (c.read) {
      ASSERT_TRUE(bus.addMethod(kPortal, kPortalPath, kSettings, QStringLiteral("Read"), QStringLiteral("ss"),
                                QStringLiteral("v"), PortalMethod(QString::fromLatin1(c.read))));
    }
    int gnomeAsked = 0;
    const QString gnome = QString::fromLatin1(c.gnome);
    SetGnomeColorSchemeReader([&] {
      ++gnomeAsked;
      return gnome;
    });
    EXPECT_EQ(ReadPortalColorScheme(), c.scheme);
    EXPECT_EQ(IsSystemDarkMode(), c.dark);
    if (c.scheme == 1 || c.scheme == 2) {
      EXPECT_EQ(gnomeAsked, 0) << "a portal answer is final";
    }

    InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
    ApplySystemDarkMode();
    EXPECT_EQ(ActiveStyleName(), c.dark ? QStringLiteral("Windows10 Dark") : QStringLiteral("Windows"));
    SetDarkMode(false);
    // The portal was asked for exactly the appearance key.
    const QList<bvtest::MockCall> calls = bus.calls(kPortal, kPortalPath);
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first().args.value(0).toString(), QStringLiteral("org.freedesktop.appearance"));
    EXPECT_EQ(calls.first().args.value(1).toString(), QStringLiteral("color-scheme"));
  }
}

// Without a portal (no bus at all, or a bus without the portal) GNOME's
// setting decides, and without that the look is light.
TEST_F(StyleTest, WithoutPortalGnomeThenLight) {
  const struct {
    const char *gnome;
    bool dark;
  } cases[] = {{"'prefer-dark'", true}, {"'prefer-light'", false}, {"'default'", false}, {"", false}};
  bvtest::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bv-no-bus");
  EXPECT_EQ(ReadPortalColorScheme(), -1);
  for (const auto &c : cases) {
    const QString gnome = QString::fromLatin1(c.gnome);
    SetGnomeColorSchemeReader([gnome] { return gnome; });
    EXPECT_EQ(IsSystemDarkMode(), c.dark) << c.gnome;
  }
  {
    bvtest::PrivateBus bus("DBUS_SESSION_BUS_ADDRESS");  // a session bus, but no portal on it
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    EXPECT_EQ(ReadPortalColorScheme(), -1);
    SetGnomeColorSchemeReader([] { return QStringLiteral("'prefer-dark'"); });
    EXPECT_TRUE(IsSystemDarkMode());
  }
  SetGnomeColorSchemeReader([] { return QString(); });
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  ApplySystemDarkMode();
  EXPECT_EQ(ActiveStyleName(), QStringLiteral("Windows"));
}

// The real reader asks gsettings for exactly GNOME's key; a missing or failing
// gsettings means no setting.
TEST_F(StyleTest, GnomeSettingReadThroughGsettings) {
  const QString dir = bvtest::newTempDir(QStringLiteral("gsettings"));
  const QString script = dir + QStringLiteral("/gsettings");
  const struct {
    const char *body;  // nullptr: no gsettings at all
    const char *expected;
  } cases[] = {
      {"[ \"$*\" = 'get org.gnome.desktop.interface color-scheme' ] || exit 1\necho \"'prefer-dark'\"\n",
       "'prefer-dark'"},
      {"echo \"No such key\" >&2\nexit 1\n", ""},
      {nullptr, ""},
  };
  bvtest::ScopedEnv path("PATH", dir);
  for (const auto &c : cases) {
    QFile::remove(script);
    if (c.body) {
      bvtest::writeFile(script, QByteArray("#!/bin/sh\n") + c.body);
      QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(ReadGnomeColorScheme(), QString::fromLatin1(c.expected)) << (c.body ? c.body : "none");
  }
}

}  // namespace

// An empty check box or radio button must show its box on the dark look, not
// just its caption.
TEST_F(StyleTest, EmptyIndicatorsStandOutOnTheDarkLook) {
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  ASSERT_TRUE(SetDarkMode(true));
  for (QStyle::PrimitiveElement pe : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton}) {
    QStyleOptionButton o;
    o.state = QStyle::State_Enabled | QStyle::State_Off;
    o.palette = QApplication::palette();
    o.rect = QRect(0, 0, 13, 13);
    QImage img(13, 13, QImage::Format_ARGB32);
    img.fill(o.palette.color(QPalette::Window));
    {
      QPainter p(&img);
      QApplication::style()->drawPrimitive(pe, &o, &p, nullptr);
    }
    double best = 1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        best = std::max(best, Contrast(img.pixelColor(x, y), o.palette.color(QPalette::Window)));
    EXPECT_GT(best, 2.0) << int(pe);
  }
  SetDarkMode(false);
}

// A read-only field, list or log has neither caret nor focus: its outline
// alone shows where it is, on the dark look as on the light one.
TEST_F(StyleTest, ReadOnlyFieldsKeepAVisibleEdgeOnTheDarkLook) {
  InitStyleNames(QString::fromLatin1(DarkStyleNameWin10));
  ASSERT_TRUE(SetDarkMode(true));
  QLineEdit field(QStringLiteral("/home/anna/Backup"));
  field.setReadOnly(true);
  QPlainTextEdit log(QStringLiteral("Backup started"));
  log.setReadOnly(true);
  QListWidget list;
  list.addItem(QStringLiteral("log"));
  const QColor window = QApplication::palette().color(QPalette::Window);
  const QColor base = QApplication::palette().color(QPalette::Base);
  for (QWidget *view : std::initializer_list<QWidget *>{&field, &log, &list}) {
    view->resize(200, 26);
    const QImage shot = view->grab().toImage();
    // The edge half-way down the left side stands out from the window and the field.
    double best = 1;
    for (int x = 0; x < 3; ++x)
      best = std::max(best, std::min(Contrast(shot.pixelColor(x, 13), window), Contrast(shot.pixelColor(x, 13), base)));
    EXPECT_GT(best, 2.0) << view->metaObject()->className();
  }
  SetDarkMode(false);
}
