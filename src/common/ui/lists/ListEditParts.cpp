/*
 * Builds buttons for list editors with one shared minimum height. The move pair comes from
 * NewListEditButton like a command button, while AddOkCancelColumn takes OK and Cancel from
 * NewOkCancelButtons and sets the height itself. Buttons reach the caller as return values or
 * through reference parameters, which are overwritten.
 */
#include "ListEditParts.h"

#include "ui/forms/BvDialog.h"
#include "ui/controls/KxButtons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Least height of a list editor's command buttons (96-dpi pixels).
constexpr int kListEditButtonHeight = 30;

}  // namespace

TKxButton *NewListEditButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images,
                             int Image, const QString &Hint) {
  TKxButton *b = NewGlyphButton(Parent, Name, Caption, Images, Image, Hint);
  b->SetLayout(blGlyphLeft);
  b->setMinimumHeight(kListEditButtonHeight);
  return b;
}

QGroupBox *NewMoveGroup(QWidget *Parent, const QString &Caption, TSvgIconList *Images, int UpImage,
                        const QString &UpHint, int DownImage, const QString &DownHint, TKxButton *&Up,
                        TKxButton *&Down, int Spacing) {
  auto *group = new QGroupBox(Caption, Parent);
  group->setObjectName(QStringLiteral("gbxMove"));
  auto *layout = new QHBoxLayout(group);
  if (Spacing >= 0) layout->setSpacing(Spacing);
  // The group is the parent and so deletes both buttons; the pointers handed out must not be used
  // after it is gone.
  Up = NewListEditButton(group, "UpBtn", QString(), Images, UpImage, UpHint);
  Down = NewListEditButton(group, "DownBtn", QString(), Images, DownImage, DownHint);
  layout->addWidget(Up);
  layout->addWidget(Down);
  return group;
}

void AddOkCancelColumn(QVBoxLayout *Column, QWidget *Parent, TSvgIconList *Images, int OkImage,
                       const QString &OkCaption, int CancelImage, const QString &CancelCaption, TKxButton *&Ok,
                       TKxButton *&Cancel) {
  NewOkCancelButtons(Parent, Images, OkImage, CancelImage, Ok, Cancel, OkCaption, CancelCaption);
  for (TKxButton *b : {Ok, Cancel}) {
    // The column's buttons are of one height.
    b->setMinimumHeight(kListEditButtonHeight);
    // An auto-default button in a QDialog takes over Enter while it has the focus. With this off,
    // focus alone does not change which button Enter presses.
    b->setAutoDefault(false);
    Column->addWidget(b);
  }
}
