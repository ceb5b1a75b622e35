/*
 * Keeps the whole text apart from the shown one and works out the shown one anew after each new
 * text, resize, and font or style change, so a label that grows gets back what was cut.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

TElidedLabel::TElidedLabel(QWidget *Parent) : QLabel(Parent) {
  // Whatever room the layout gives: the text adapts, not the panel.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString &Text) {
  FFullText = Text;
  setToolTip(Text);
  ShowFitting();
}

void TElidedLabel::resizeEvent(QResizeEvent *Event) {
  QLabel::resizeEvent(Event);
  ShowFitting();
}

void TElidedLabel::changeEvent(QEvent *Event) {
  QLabel::changeEvent(Event);
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) ShowFitting();
}

void TElidedLabel::ShowFitting() {
  const QString shown = fontMetrics().elidedText(FFullText, Qt::ElideMiddle, std::max(0, contentsRect().width()));
  // Setting a text can start a new layout and with it another resize; an unchanged text is not set
  // again.
  if (shown != text()) setText(shown);
}
