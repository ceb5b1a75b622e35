/*
 * Supplies the helpers that one-line inputs share and a plain dialog built on them. OneLineText
 * defines which characters a text may hold; KeepOneLine applies it while the user edits, and
 * Execute applies it again to what goes in and out. InputFormWidth turns a measured text width
 * into a form width, and InputRequest describes the question for which TakeDialogAnswer may have
 * an answer before anything is shown.
 */
#include "InputString.h"

#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

QString OneLineText(const QString &S) {
  QString out;
  out.reserve(S.size());
  for (const QChar c : S) {
    const char16_t u = c.unicode();
    // Dropped characters leave no space behind: "one\ntwo" becomes "onetwo". None of these values
    // is half of a surrogate pair, so characters beyond 16 bits stay whole.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) continue;
    out += c;
  }
  return out;
}

void KeepOneLine(QLineEdit *edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
    const QString clean = OneLineText(text);
    // setText below emits textChanged again; that second call finds a clean text and ends here,
    // which stops the recursion.
    if (clean == text) return;
    int pos = edit->cursorPosition();
    // Moves the caret back by the number of characters dropped before it: in "a\tbc" with the
    // caret at 3, the part "a\tb" shrinks by one, so the caret lands at 2, still behind "b".
    pos -= int(text.left(pos).size() - OneLineText(text.left(pos)).size());
    edit->setText(clean);
    edit->setCursorPosition(std::clamp(pos, 0, int(clean.size())));
  });
}

int InputFormWidth(const QWidget *form, const QWidget *field, const QPoint &pos, int textWidth, int minWidth) {
  // Around the text: the field's frame and inner margins, and the form's margins.
  const int fieldExtra = 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  int formExtra = 0;
  if (const QLayout *l = form->layout()) formExtra = l->contentsMargins().left() + l->contentsMargins().right();
  // With a text of 400, a frame of 1 (2 + 8 = 10) and form margins of 9 each, this gives 400 + 20
  // + 10 + 18 = 448. The screen limit comes afterwards and so wins even over minWidth.
  int w = std::max(minWidth, textWidth + 20 + fieldExtra + formExtra);
  if (QScreen *screen = FormTargetScreen(form, pos))
    w = std::min(w, screen->availableGeometry().width() - WorkAreaMarginLeft - WorkAreaMarginRight);
  return w;
}

TMessageRequest InputRequest(const QString &Title, const QString &Desc) {
  TMessageRequest request;
  request.Title = Title;
  request.Message = Desc;
  request.Type = mdtConfirm;
  request.DefaultAnswer = mrCancel;
  return request;
}

namespace {

// Glyphs of imlGlyphs.
enum { giOk = 0, giCancel = 1 };

}  // namespace

TInputStringDialog::TInputStringDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("InputStringDialog"));
  setWindowTitle(Tr("Edit text"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  auto *layout = new QVBoxLayout(this);
  Descriptor = new QLabel(this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  layout->addWidget(Descriptor);
  TextFeld = new QLineEdit(this);
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  TextFeld->setMinimumWidth(320);
  KeepOneLine(TextFeld);
  Descriptor->setBuddy(TextFeld);
  layout->addWidget(TextFeld);
  layout->addSpacing(4);

  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
  adjustSize();
  defWidth = width();
}

bool TInputStringDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                 QString &AText) {
  if (!Titel.isEmpty()) setWindowTitle(Titel);
  Descriptor->setText(Desc);
  Descriptor->setVisible(!Desc.isEmpty());
  TextFeld->setText(OneLineText(AText));
  TextFeld->setPlaceholderText(Desc);
  TextFeld->setToolTip(Desc);
  TextFeld->selectAll();
  adjustSize();
  resize(InputFormWidth(this, TextFeld, APos, GetTextWidth(TextFeld->text(), TextFeld->font()), defWidth),
         height());
  int answer = mrCancel;
  // With an answer taken here the field is not read: OK just cleans the caller's own text.
  if (TakeDialogAnswer(InputRequest(windowTitle(), Desc), answer)) {
    if (answer != mrOk) return false;
    AText = OneLineText(AText);
    return true;
  }
  TextFeld->setFocus();
  if (ShowModalAt(APos) != mrOk) return false;
  AText = OneLineText(TextFeld->text());
  return true;
}

bool EditString(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText) {
  TInputStringDialog dialog;
  return dialog.Execute(APos, Titel, Desc, AText);
}
