#pragma once
// Light and dark looks of the suite's programs, and colours for the own
// controls that fit the active look.
//
// A look has a name. "Windows" is the platform's own look (the start look: the
// program's widgets are drawn as the desktop's Qt style draws them); the suite's
// dark look "Windows10 Dark" is the Fusion style with the dark palette below.
// Every program calls InitStyleNames("Windows10 Dark") at start and then, by its
// settings, SetDarkMode(true) or ApplySystemDarkMode().
//
// The desktop's preference comes, in this order, from the freedesktop settings
// portal (org.freedesktop.appearance color-scheme on the session bus), then from
// GNOME's org.gnome.desktop.interface color-scheme, else light.
#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>

// A colour as the suite's settings store it: 0x00BBGGRR for a plain colour,
// 0xFF0000nn for the system colour number nn, other high bytes for special
// values (clNone, clDefault).
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = 0xFF000000;
constexpr TColor clBackground = 0xFF000001;
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clInactiveCaption = 0xFF000003;
constexpr TColor clMenu = 0xFF000004;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clMenuText = 0xFF000007;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clCaptionText = 0xFF000009;
constexpr TColor clActiveBorder = 0xFF00000A;
constexpr TColor clInactiveBorder = 0xFF00000B;
constexpr TColor clAppWorkSpace = 0xFF00000C;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;
constexpr TColor clInactiveCaptionText = 0xFF000013;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor cl3DDkShadow = 0xFF000015;
constexpr TColor cl3DLight = 0xFF000016;
constexpr TColor clInfoText = 0xFF000017;
constexpr TColor clInfoBk = 0xFF000018;
constexpr TColor clHotLight = 0xFF00001A;
constexpr TColor clMenuHighlight = 0xFF00001D;
constexpr TColor clMenuBar = 0xFF00001E;

inline bool IsSystemColor(TColor c) { return (c >> 24) == 0xFF; }
// A plain colour's QColor; system colours are resolved through palette.
QColor TColorToQColor(TColor c, const QPalette &palette);
TColor QColorToTColor(const QColor &c);

// Elements of a look whose colour the own controls ask for.
enum TStyleColor {
  scBorder,
  scButtonDisabled,
  scButtonFocused,
  scButtonHot,
  scButtonNormal,
  scButtonPressed,
  scEdit,
  scEditDisabled,
  scGrid,
  scListBox,
  scListBoxDisabled,
  scListView,
  scPanel,
  scPanelDisabled,
  scSplitter,
  scToolBar,
  scTreeView,
  scWindow,
};

enum TStyleFont {
  sfButtonTextDisabled,
  sfButtonTextFocused,
  sfButtonTextHot,
  sfButtonTextNormal,
  sfButtonTextPressed,
  sfCaptionTextNormal,
  sfEditBoxTextDisabled,
  sfEditBoxTextNormal,
  sfListItemTextDisabled,
  sfListItemTextNormal,
  sfListItemTextSelected,
  sfPanelTextDisabled,
  sfPanelTextNormal,
  sfWindowTextDisabled,
  sfWindowTextNormal,
};

// The names of the looks.
extern const char *const NativeStyleName;    // "Windows"
extern const char *const DarkStyleNameWin10;  // "Windows10 Dark"

// The look's palette: the platform style's standard palette for "Windows",
// the suite's dark palette for "Windows10 Dark". False for an unknown name.
bool StylePalette(const QString &name, QPalette &palette);
QPalette DarkPalette();

// The three unit-level names (start, light, dark).
QString StartStyleName();
QString LightStyleName();
QString DarkStyleName();
QString ActiveStyleName();

// Light look := start look; dark look := DarkName.
void InitStyleNames(const QString &DarkName);
// Switches to the dark or the light look when the active look is another one
// (names compared case-insensitively); an unknown look is reported through the
// style error handler and nothing changes. True when the target look is active
// after.
bool SetDarkMode(bool Dark);
// Where SetDarkMode reports an unknown look. The forms install the suite's
// message dialog (InstallStyleErrorDialog of ui/forms/ShowMessageDlg.h, which
// the suite's main block calls); without a handler the text goes to standard
// error.
using TStyleErrorHandler = std::function<void(const QString &Text)>;
void SetStyleErrorHandler(TStyleErrorHandler Handler);
// Whether the desktop prefers a dark look (see above).
bool IsSystemDarkMode();
void ApplySystemDarkMode();

// Colours for the own controls: Default / Color with the platform look, the
// active look's colour otherwise.
TColor GetStyledColor(TStyleColor Color, TColor Default);
TColor GetStyledFontColor(TStyleFont Font, TColor Default);
TColor GetStyledSysColor(TColor Color);

// 0 when equal; 255 when exactly one of them is a system or special colour;
// else the rounded root mean square of the red, green and blue differences.
int ColorDistance(TColor A, TColor B);
int ColorDistance(const QColor &A, const QColor &B);

// ---- the desktop's preference, in parts (for tests and diagnostics) ----------

// The portal's color-scheme: 0 no preference, 1 dark, 2 light; -1 when no
// portal answers. address: a D-Bus address; empty: the session bus.
int ReadPortalColorScheme(const QString &address = QString());
// GNOME's color-scheme setting as gsettings prints it ("'prefer-dark'"), empty
// when there is none. The reader is replaceable for tests (nullptr: gsettings).
QString ReadGnomeColorScheme();
void SetGnomeColorSchemeReader(std::function<QString()> reader);

// Forgets the switches made (tests): names back to the start look's.
void ResetStyleNamesForTests();
