#pragma once
// Test helper for keyboard and screen-reader use of a window: walks the Tab
// order from a widget and tells, for each stop, the control and the name a
// screen reader announces. Header-only, for any test of test_common_ui.
//
//   const TFocusChain chain = FocusChain(&dialog);
//   EXPECT_EQ(chain.Names(), (QStringList{"&Name", "OK", "Cancel"}));
//   EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
//
// Names are taken as a screen reader gets them: the accessible name when set,
// else the text of a label whose buddy the control is, else the control's own
// text (buttons, check boxes, group-box check boxes, selectable labels). Mnemonic '&' are kept in
// the raw text (Names()) so that a test can check them; PlainNames() drops them.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

struct TFocusStop {
  QWidget *Widget = nullptr;
  QString Name;  // as described above; empty when the control has no name
};

// Removes mnemonic markers: "&&" stays a literal '&'.
inline QString StripMnemonic(const QString &s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == QLatin1Char('&')) {
      continue;
    }
    out += s[i];
  }
  return out;
}

// The key of a text's mnemonic (the character after a single '&'), upper
// case; null when the text has none.
inline QChar MnemonicKey(const QString &s) {
  for (qsizetype i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != QLatin1Char('&')) continue;
    if (s[i + 1] != QLatin1Char('&')) return s[i + 1].toUpper();
    ++i;
  }
  return QChar();
}

// Whether Tab stops at w: focusable by Tab, shown and usable.
inline bool IsTabStop(const QWidget *w) {
  return w && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
         !w->focusProxy();
}

// The name a screen reader announces for w (see above).
inline QString FocusName(QWidget *w) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  // A label names its buddy; the label may sit anywhere in the window.
  const QList<QLabel *> labels = w->window()->findChildren<QLabel *>();
  for (QLabel *l : labels)
    if (l->buddy() == w && !l->text().isEmpty()) return l->text();
  if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
  if (auto *g = qobject_cast<QGroupBox *>(w)) return g->title();
  // A selectable text is read out as itself.
  if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
  // A control inside a composite (spin box editor, combo line edit) takes
  // the name of the composite it belongs to.
  for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (p->focusProxy() == w) return FocusName(p);
  return QString();
}

struct TFocusChain {
  QList<TFocusStop> Stops;

  QList<QWidget *> Widgets() const {
    QList<QWidget *> out;
    for (const TFocusStop &s : Stops) out << s.Widget;
    return out;
  }
  QStringList Names() const {
    QStringList out;
    for (const TFocusStop &s : Stops) out << s.Name;
    return out;
  }
  QStringList PlainNames() const {
    QStringList out;
    for (const TFocusStop &s : Stops) out << StripMnemonic(s.Name);
    return out;
  }
  // Controls a screen reader would announce without a name.
  QList<QWidget *> Unnamed() const {
    QList<QWidget *> out;
    for (const TFocusStop &s : Stops)
      if (StripMnemonic(s.Name).trimmed().isEmpty()) out << s.Widget;
    return out;
  }
  // Names whose mnemonic another stop of the window uses too: Alt+key then
  // reaches only one of them.
  QStringList DuplicateMnemonics() const {
    QStringList out;
    for (int i = 0; i < Stops.size(); ++i)
      for (int j = 0; j < Stops.size(); ++j) {
        const QChar k = MnemonicKey(Stops[i].Name);
        if (i != j && !k.isNull() && k == MnemonicKey(Stops[j].Name)) {
          out << Stops[i].Name;
          break;
        }
      }
    return out;
  }
  // One line per stop (class, object name, name): for failure messages.
  QString Describe() const {
    QStringList lines;
    for (const TFocusStop &s : Stops)
      lines << QStringLiteral("%1 '%2' name='%3'")
                   .arg(QString::fromLatin1(s.Widget->metaObject()->className()), s.Widget->objectName(), s.Name);
    return lines.join(QLatin1Char('\n'));
  }
};

// Walks the focus chain of root's window once around, starting after root
// (or at root when root itself is a tab stop), and keeps the stops inside root.
// The window must be shown: hidden widgets are no tab stops.
inline TFocusChain FocusChain(QWidget *root) {
  TFocusChain chain;
  QWidget *start = root;
  QWidget *w = root;
  do {
    if (IsTabStop(w) && (w == root || root->isAncestorOf(w))) chain.Stops.append({w, FocusName(w)});
    w = w->nextInFocusChain();
  } while (w && w != start);
  return chain;
}
