/*
 * Keeps track of which look is active, switches the application between the platform look and the
 * dark one, and answers colours that fit the active look. One shared record, reached through
 * State(), holds the look names and the style and palettes noted at its first use, so that first
 * use has to come after the QApplication exists and before anything else restyles it. SetDarkMode
 * turns a name into a palette through StylePalette, applies style and palettes, and only then
 * records the new active name. The styled colour functions read that name on each call, so they
 * follow a switch at once. The desktop's wish is read separately, over D-Bus and then from
 * gsettings, and reaches SetDarkMode through ApplySystemDarkMode.
 */
#include "StyleUtils.h"

#include "GnuGetText.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <cmath>
#include <cstdio>

const char *const NativeStyleName = "Windows";
const char *const DarkStyleNameWin10 = "Windows10 Dark";

namespace {

// The unit's state; the platform look is noted when it is first needed, that
// is before the first switch.
struct TStyleState {
  // Set by the first State() call whether or not a QApplication exists then; the start values are
  // not taken a second time.
  bool Started = false;
  // All four begin as the native name. Until InitStyleNames gives another dark name,
  // SetDarkMode(true) finds its target already active and changes nothing.
  QString StartName, LightName, DarkName, ActiveName;
  // Stays empty when State() was first called without a QApplication; StylePalette and SetDarkMode
  // test for that and fall back to a default palette and to Fusion.
  QString StartQtStyle;      // the Qt style of the platform look
  QPalette StartPalette;     // and its palette
  QPalette StartTipPalette;  // and its tooltips', which Qt keeps apart
};

TStyleState &State() {
  static TStyleState s;
  if (!s.Started) {
    s.Started = true;
    s.StartName = s.LightName = s.DarkName = s.ActiveName = QString::fromLatin1(NativeStyleName);
    // The style and palette calls below need a widgets application. The cast gives null both for a
    // plain QCoreApplication and for no application at all.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
      // The name is kept, not the pointer: QApplication deletes its old style when another is set,
      // so the way back has to create the style anew from its name.
      s.StartQtStyle = QApplication::style()->name();
      s.StartPalette = QApplication::palette();
      s.StartTipPalette = QToolTip::palette();
    }
  }
  return s;
}

bool SameName(const QString &a, const QString &b) {
  const QLocale locale;
  return locale.toLower(a) == locale.toLower(b);
}

bool IsNative(const QString &name) { return SameName(name, QString::fromLatin1(NativeStyleName)); }

// Holds the replaceable reader. It is returned by reference so that the setter can assign to it;
// an empty function means that gsettings is run.
std::function<QString()> &GnomeReader() {
  static std::function<QString()> reader;
  return reader;
}

// Blocks the caller while the tool runs: up to 2 s to start, 2 s to finish and 1 s more after a
// kill. Each failure, such as a missing tool, a timeout or a non-zero exit code, gives an empty
// string.
QString RunGsettings() {
  QProcess p;
  p.start(QStringLiteral("gsettings"),
          {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
  if (!p.waitForStarted(2000)) return QString();
  if (!p.waitForFinished(2000)) {
    p.kill();
    // Waits for the killed process to end, so that p is not destroyed while it still runs.
    p.waitForFinished(1000);
    return QString();
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  // Trimming drops the line end but keeps the single quotes gsettings prints; IsSystemDarkMode
  // compares with the quotes included.
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A portal answer is a variant, in Read's case a variant inside a variant.
QVariant Unwrap(QVariant v) {
  // ReadOne's answer takes one round and Read's two. The bound of four keeps an oddly nested
  // answer from holding the loop; what is still wrapped then fails the number conversion in
  // SchemeFromReply.
  for (int i = 0; i < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    v = v.value<QDBusVariant>().variant();
  return v;
}

// Keeps two cases apart: -1 when there is no usable reply (an error or no arguments), 0 when the
// portal answered without a known preference. A scheme of 3, for example, becomes 0.
int SchemeFromReply(const QDBusMessage &reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  const QVariant v = Unwrap(reply.arguments().first());
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  if (!ok || scheme > 2) return 0;  // a value this program does not know: no preference
  return int(scheme);
}

// Mixes per channel: t = 0 gives a, t = 1 gives b. The result is opaque whatever the alpha of the
// two.
QColor Blend(const QColor &a, const QColor &b, double t) {
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}

// Fusion outlines fields, lists and check boxes a shade darker than the
// window: on the dark look they all but vanish. Outlined from this grey instead.
const QColor DarkLookEdgeBase(150, 150, 150);

// Fusion shades a pressed or latched button and a scroll bar's handle a few
// steps off the button colour: on dark grey that cannot be seen. The dark look
// tints a button that is down with the accent and lifts the handle off its groove.
class TDarkStyle : public QProxyStyle {
 public:
  // The proxy owns the Fusion style given here, and whatever is not overridden below goes to it
  // unchanged.
  TDarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  // Fusion still does all the drawing. Each special case hands it a copy of the option with one
  // palette colour replaced, so the widget's own palette is not touched.
  void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p, const QWidget *w) const override {
    // A disabled button that is latched gets no tint and takes the plain path at the end, so it
    // does not look usable.
    if ((pe == PE_PanelButtonCommand || pe == PE_PanelButtonTool || pe == PE_PanelButtonBevel) &&
        (opt->state & (State_On | State_Sunken)) && (opt->state & State_Enabled)) {
      QStyleOption o(*opt);
      // With the dark palette, button (51, 51, 51) and accent (0, 103, 192) at 0.35 give about
      // (33, 69, 100).
      o.palette.setColor(QPalette::Button,
                         Blend(opt->palette.color(QPalette::Button), opt->palette.color(QPalette::Highlight), 0.35));
      QProxyStyle::drawPrimitive(pe, &o, p, w);
      return;
    }
    if (pe == PE_FrameLineEdit || pe == PE_Frame) {
      // A read-only field or log, which has no caret and no focus, would
      // otherwise show no edge at all.
      QStyleOption o(*opt);
      o.palette.setColor(QPalette::Window, DarkLookEdgeBase);
      QProxyStyle::drawPrimitive(pe, &o, p, w);
      return;
    }
    if (pe == PE_IndicatorCheckBox || pe == PE_IndicatorRadioButton) {
      // An empty box would vanish.
      if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(opt)) {
        // Copied as a QStyleOptionButton, not as the base class, so that the button's own fields
        // reach Fusion too.
        QStyleOptionButton o(*button);
        o.palette.setColor(QPalette::Window, DarkLookEdgeBase);
        QProxyStyle::drawPrimitive(pe, &o, p, w);
        return;
      }
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
  }

  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                          const QWidget *w) const override {
    if (cc == CC_ScrollBar) {
      if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(opt)) {
        QStyleOptionSlider o(*bar);
        // A factor of 170 makes the colour 1.7 times as bright: the dark palette's button grey of
        // 51 becomes about 87.
        o.palette.setColor(QPalette::Button, opt->palette.color(QPalette::Button).lighter(170));
        QProxyStyle::drawComplexControl(cc, &o, p, w);
        return;
      }
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
  }
};

QColor PaletteColor(const QPalette &p, QPalette::ColorRole role, bool disabled = false) {
  return p.color(disabled ? QPalette::Disabled : QPalette::Active, role);
}

}  // namespace

// A system colour is looked up by its low byte: clHighlight, 0xFF00000D, has number 0x0D and gives
// the palette's Highlight. The high byte has to be tested first, as the number would otherwise be
// read as a shade of red.
QColor TColorToQColor(TColor c, const QPalette &palette) {
  if (IsSystemColor(c)) {
    switch (c & 0xFF) {
      case 0x05: return PaletteColor(palette, QPalette::Base);              // clWindow
      case 0x06: return PaletteColor(palette, QPalette::Shadow);            // clWindowFrame
      case 0x07: return PaletteColor(palette, QPalette::WindowText);        // clMenuText
      case 0x08: return PaletteColor(palette, QPalette::Text);              // clWindowText
      case 0x09: return PaletteColor(palette, QPalette::HighlightedText);   // clCaptionText
      case 0x0C: return PaletteColor(palette, QPalette::Dark);              // clAppWorkSpace
      case 0x02:                                                            // clActiveCaption
      case 0x0D:                                                            // clHighlight
      case 0x1D: return PaletteColor(palette, QPalette::Highlight);         // clMenuHighlight
      case 0x0E: return PaletteColor(palette, QPalette::HighlightedText);   // clHighlightText
      case 0x00:                                                            // clScrollBar
      case 0x0F: return PaletteColor(palette, QPalette::Button);            // clBtnFace
      case 0x10: return PaletteColor(palette, QPalette::Dark);              // clBtnShadow
      // The palette has no role for greyed text, so the disabled variant of Text stands in; in the
      // dark palette that is (128, 128, 128).
      case 0x11: return PaletteColor(palette, QPalette::Text, true);        // clGrayText
      case 0x12: return PaletteColor(palette, QPalette::ButtonText);        // clBtnText
      case 0x13: return PaletteColor(palette, QPalette::WindowText, true);  // clInactiveCaptionText
      case 0x14: return PaletteColor(palette, QPalette::Light);             // clBtnHighlight
      case 0x15: return PaletteColor(palette, QPalette::Shadow);            // cl3DDkShadow
      case 0x16: return PaletteColor(palette, QPalette::Midlight);          // cl3DLight
      case 0x17: return PaletteColor(palette, QPalette::ToolTipText);       // clInfoText
      case 0x18: return PaletteColor(palette, QPalette::ToolTipBase);       // clInfoBk
      case 0x1A: return PaletteColor(palette, QPalette::Link);              // clHotLight
      default: return PaletteColor(palette, QPalette::Window);  // desktop, menus, borders, captions
    }
  }
  // An invalid QColor tells the caller that there is no colour to paint with.
  if (c == clNone || c == clDefault) return QColor();
  // Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The result is always a plain colour, with the high byte zero and alpha dropped. An invalid
// QColor comes out as black, so clNone does not survive a trip through QColor and back.
TColor QColorToTColor(const QColor &c) {
  const QColor rgb = c.toRgb();
  return TColor(rgb.red()) | (TColor(rgb.green()) << 8) | (TColor(rgb.blue()) << 16);
}

QPalette DarkPalette() {
  // Dark grey surfaces with white text and a blue accent dark enough for white
  // selected text; disabled texts stay readable but clearly dimmer.
  QPalette p;
  const QColor window(32, 32, 32), base(43, 43, 43), button(51, 51, 51), text(255, 255, 255);
  const QColor disabledText(128, 128, 128), accent(0, 103, 192);
  // setColor without a group sets the active, inactive and disabled colours together. The disabled
  // exceptions further down must therefore come after these lines, or they would be overwritten.
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(54, 54, 54));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(255, 99, 71));
  p.setColor(QPalette::Light, QColor(90, 90, 90));
  p.setColor(QPalette::Midlight, QColor(70, 70, 70));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(20, 20, 20));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, text);
  p.setColor(QPalette::Link, QColor(102, 178, 255));
  p.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabledText);
  // A disabled field takes the window's grey and so sinks into its surroundings.
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(40, 40, 40));
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Light, window);
  return p;
}

// Knows just the two names; for another one palette is left as it was. A further look needs a
// branch here and a matching style in SetDarkMode, which installs TDarkStyle for every name that
// is not native.
bool StylePalette(const QString &name, QPalette &palette) {
  if (IsNative(name)) {
    const TStyleState &s = State();
    palette = s.StartQtStyle.isEmpty() ? QPalette() : s.StartPalette;
    return true;
  }
  if (SameName(name, QString::fromLatin1(DarkStyleNameWin10))) {
    palette = DarkPalette();
    return true;
  }
  return false;
}

QString StartStyleName() { return State().StartName; }
QString LightStyleName() { return State().LightName; }
QString DarkStyleName() { return State().DarkName; }
QString ActiveStyleName() { return State().ActiveName; }

// Only sets the names and neither switches nor checks them: an unknown DarkName is noticed at the
// first SetDarkMode(true).
void InitStyleNames(const QString &DarkName) {
  TStyleState &s = State();
  s.LightName = s.StartName;
  s.DarkName = DarkName;
}

namespace {
TStyleErrorHandler &styleErrorHandler() {
  static TStyleErrorHandler handler;
  return handler;
}
}  // namespace

void SetStyleErrorHandler(TStyleErrorHandler Handler) { styleErrorHandler() = std::move(Handler); }

// The palette is resolved before anything is changed, so an unknown name leaves style, palettes
// and active name as they were.
bool SetDarkMode(bool Dark) {
  TStyleState &s = State();
  const QString target = Dark ? s.DarkName : s.LightName;
  // Saves restyling all widgets when the look is already the wanted one.
  if (SameName(s.ActiveName, target)) return true;
  QPalette palette;
  if (!StylePalette(target, palette)) {
    // The name is filled in after translation, so a translated text has to keep its %1.
    const QString text = BvTrD(DialogsDomain, "Style '%1' not found.").arg(target);
    if (styleErrorHandler())
      styleErrorHandler()(text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
  }
  // Without a widgets application only the active name changes, which is enough for the colour
  // functions below.
  if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
    QStyle *style = nullptr;
    if (!IsNative(target))
      style = new TDarkStyle;
    else
      style = QStyleFactory::create(s.StartQtStyle.isEmpty() ? QStringLiteral("Fusion") : s.StartQtStyle);
    // QApplication takes ownership of the style. The factory gives null for a style it cannot
    // create; the present one then stays.
    if (style) QApplication::setStyle(style);
    // Comes after setStyle, because installing a style can bring in colours of its own.
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own: without this they stay pale
    // yellow in the dark look.
    QToolTip::setPalette(IsNative(target) ? s.StartTipPalette : palette);
  }
  s.ActiveName = target;
  return true;
}

// Blocks for up to a second per call made to the portal. Without a bus connection the result stays
// -1.
int ReadPortalColorScheme(const QString &address) {
  // A private connection to the bus named now, so that the address in the
  // environment is the one asked (the shared session connection keeps the first).
  QString busAddress = address;
  if (busAddress.isEmpty()) busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  const QString connName = QStringLiteral("bv-appearance-portal");
  QDBusConnection bus = busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                             : QDBusConnection::connectToBus(busAddress, connName);
  int result = -1;
  if (bus.isConnected()) {
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    const QVariantList args{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")};
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("ReadOne"));
    msg.setArguments(args);
    // A desktop without a portal must not hold up a program's start.
    QDBusMessage reply = bus.call(msg, QDBus::Block, 1000);
    // Only a missing method leads to the second call. A timeout does not, so a portal that hangs
    // costs one second, not two.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
      // Portals before version 2 only have Read.
      msg = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
      msg.setArguments(args);
      reply = bus.call(msg, QDBus::Block, 1000);
    }
    result = SchemeFromReply(reply);
  }
  // Qt hands out an existing connection again when its name is reused, so without this a later
  // call with another address would still ask the old bus. The shared session connection is not
  // ours to close.
  if (!busAddress.isEmpty()) QDBusConnection::disconnectFromBus(connName);
  return result;
}

QString ReadGnomeColorScheme() { return GnomeReader() ? GnomeReader()() : RunGsettings(); }

void SetGnomeColorSchemeReader(std::function<QString()> reader) { GnomeReader() = std::move(reader); }

// A clear answer from the portal, light included, settles it. GNOME is asked only on 0 or -1, so a
// gsettings process is not started needlessly.
bool IsSystemDarkMode() {
  switch (ReadPortalColorScheme()) {
    case 1:
      return true;
    case 2:
      return false;
    default:  // no portal, or it has no preference
      return ReadGnomeColorScheme() == QLatin1String("'prefer-dark'");
  }
}

// The result is dropped; an unknown look still reaches the style error handler.
void ApplySystemDarkMode() { SetDarkMode(IsSystemDarkMode()); }

// With the platform look the caller's Default comes back untouched. Otherwise the palette is built
// anew for each call, with nothing cached that a switch would have to refresh.
TColor GetStyledColor(TStyleColor Color, TColor Default) {
  QPalette p;
  if (IsNative(ActiveStyleName()) || !StylePalette(ActiveStyleName(), p)) return Default;
  // Stays invalid if a new TStyleColor value is added without a case below, and would then come
  // back as black.
  QColor c;
  switch (Color) {
    case scBorder: c = PaletteColor(p, QPalette::Light); break;
    case scButtonDisabled: c = PaletteColor(p, QPalette::Button, true); break;
    case scButtonFocused:
    // In the dark look 51 times 1.2 gives a grey of about 61, just above the normal button.
    case scButtonHot: c = PaletteColor(p, QPalette::Button).lighter(120); break;
    case scButtonNormal: c = PaletteColor(p, QPalette::Button); break;
    case scButtonPressed: c = PaletteColor(p, QPalette::Midlight); break;
    case scEdit:
    case scGrid:
    case scListBox:
    case scListView:
    case scTreeView: c = PaletteColor(p, QPalette::Base); break;
    case scEditDisabled:
    case scListBoxDisabled: c = PaletteColor(p, QPalette::Base, true); break;
    // DarkPalette sets no disabled Window colour, so in the dark look this equals scPanel.
    case scPanelDisabled: c = PaletteColor(p, QPalette::Window, true); break;
    case scPanel:
    case scSplitter:
    case scToolBar:
    case scWindow: c = PaletteColor(p, QPalette::Window); break;
  }
  return QColorToTColor(c);
}

// Works as GetStyledColor does. In the dark look the disabled texts give 0x808080 and the others
// white.
TColor GetStyledFontColor(TStyleFont Font, TColor Default) {
  QPalette p;
  if (IsNative(ActiveStyleName()) || !StylePalette(ActiveStyleName(), p)) return Default;
  QColor c;
  switch (Font) {
    case sfButtonTextDisabled: c = PaletteColor(p, QPalette::ButtonText, true); break;
    case sfButtonTextFocused:
    case sfButtonTextHot:
    case sfButtonTextNormal:
    case sfButtonTextPressed: c = PaletteColor(p, QPalette::ButtonText); break;
    case sfEditBoxTextDisabled:
    case sfListItemTextDisabled: c = PaletteColor(p, QPalette::Text, true); break;
    case sfEditBoxTextNormal:
    case sfListItemTextNormal: c = PaletteColor(p, QPalette::Text); break;
    case sfListItemTextSelected: c = PaletteColor(p, QPalette::HighlightedText); break;
    case sfPanelTextDisabled:
    case sfWindowTextDisabled: c = PaletteColor(p, QPalette::WindowText, true); break;
    case sfCaptionTextNormal:
    case sfPanelTextNormal:
    case sfWindowTextNormal: c = PaletteColor(p, QPalette::WindowText); break;
  }
  return QColorToTColor(c);
}

TColor GetStyledSysColor(TColor Color) {
  QPalette p;
  // StylePalette stands last because it fills p, which is needed only for a system colour under a
  // look other than the native one. In the dark look clWindow becomes 0x2B2B2B, the palette's
  // Base.
  if (!IsSystemColor(Color) || IsNative(ActiveStyleName()) || !StylePalette(ActiveStyleName(), p)) return Color;
  return QColorToTColor(TColorToQColor(Color, p));
}

int ColorDistance(TColor A, TColor B) {
  if (A == B) return 0;
  // A system or special value holds no red, green and blue to compare with a plain colour, so the
  // pair counts as farthest apart.
  if (((A >> 24) == 0) != ((B >> 24) == 0)) return 255;
  const double dr = double(A & 0xFF) - double(B & 0xFF);
  const double dg = double((A >> 8) & 0xFF) - double((B >> 8) & 0xFF);
  const double db = double((A >> 16) & 0xFF) - double((B >> 16) & 0xFF);
  // Dividing by 3 keeps the result within 255, the distance of black and white. Black and pure red
  // give 147. Two plain colours that differ by one step in one channel give 0.58, rounded to 1, so
  // unequal plain colours never come out as 0.
  return int(std::lround(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}

// Alpha plays no part, as the conversion drops it.
int ColorDistance(const QColor &A, const QColor &B) { return ColorDistance(QColorToTColor(A), QColorToTColor(B)); }

void ResetStyleNamesForTests() {
  TStyleState &s = State();
  // Has to come before the switch, which takes its target from LightName. The start name is native
  // and always known, so the switch cannot fail.
  s.LightName = s.StartName;
  SetDarkMode(false);
  // From here SetDarkMode(true) does nothing until InitStyleNames is called again. The GNOME
  // reader and the error handler are not reset; a test that replaced them has to put them back
  // itself.
  s.DarkName = s.StartName;
}
