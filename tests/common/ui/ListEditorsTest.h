#pragma once
// Helpers of the list editors' tests: a script run once a dialog is up, the
// answer a user types into the next one-line input, and clicks on list rows.
#include "ui/input/InputString.h"
#include "ui/forms/ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace listedit {

// Runs script once dialog is shown (inside its modal loop).
inline void WhenShown(QDialog *dialog, std::function<void()> script) {
  auto *timer = new QTimer(qApp);
  timer->setInterval(2);
  auto tries = std::make_shared<int>(0);
  QPointer<QDialog> d(dialog);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, d, script] {
    if (d && d->isVisible()) {
      timer->stop();
      timer->deleteLater();
      script();
    } else if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

// What the one-line input showed.
struct TInputSeen {
  bool Shown = false;
  QString Title;
  QString Desc;
  QString Text;  // the text it started with
  QPoint Pos;
};

// The next one-line input gets text typed over its own and Enter; with
// cancel, Esc instead. The dialogs must be shown (SetHeadlessMessages(hmOff))
// and no queued result may stand first in the answer queue.
inline std::shared_ptr<TInputSeen> AnswerNextInput(const QString &text, bool cancel = false) {
  auto seen = std::make_shared<TInputSeen>();
  auto *timer = new QTimer(qApp);
  timer->setInterval(2);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, seen, text, cancel] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *in = qobject_cast<TInputStringDialog *>(w);
      if (!in || !in->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      seen->Shown = true;
      seen->Title = in->windowTitle();
      seen->Desc = in->Descriptor->text();
      seen->Text = in->TextFeld->text();
      seen->Pos = in->pos();
      in->TextFeld->selectAll();
      QTest::keyClick(in->TextFeld, Qt::Key_Delete);
      QTest::keyClicks(in->TextFeld, text);
      QTest::keyClick(in->TextFeld, cancel ? Qt::Key_Escape : Qt::Key_Return);
      return;
    }
    if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
  return seen;
}

// The next message dialog is shown and closed with result, as a user would;
// unlike a queued result it lets a one-line input before it show itself.
inline void AnswerNextMessage(int result = mrOk) {
  QueueMessageAction([result](TShowMsgDialog &m) { m.done(result); });
}

inline void ClickRow(QListWidget *list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QRect r = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
}

// Double-clicks a row as the platform delivers it: a click, then the double
// click and its release (a view takes a double click only on the entry that
// was pressed). Waits until what it opens has been handled.
inline void DoubleClickRow(QListWidget *list, int row, const std::function<bool()> &handled) {
  const QPoint p = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_TRUE(QTest::qWaitFor(handled, 30000)) << "nothing came of the double click";
}

inline QStringList Texts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

inline QList<int> SelectedRows(const QListWidget *list) {
  QList<int> out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << i;
  return out;
}

// The messages asked since the last call, as "title|message" would show them.
inline QStringList Messages() {
  QStringList out;
  for (const TMessageRequest &m : TakeMessageLog()) out << m.Message;
  return out;
}

}  // namespace listedit
