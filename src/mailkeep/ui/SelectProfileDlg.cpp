/*
 * Lets the user pick one profile from a list in a modal dialog. The constructor builds the
 * controls once; each call of Execute refills them, so one dialog object can be shown repeatedly.
 * Every entry carries its index in the profile list, and that index, not the text shown, leads
 * back to the name handed to the caller.
 */
#include "SelectProfileDlg.h"

#include "mailkeep/ProfileList.h"
#include "suite/UnattendedOptions.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The lower limit of the list's width; Execute widens the list when an entry needs more.
constexpr int ListMinWidth = 260;
constexpr int ListMinHeight = 140;
// The profile's position in the list, kept with each entry.
constexpr int ProfileIndexRole = Qt::UserRole;
}  // namespace

TSelectProfileDialog::TSelectProfileDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("SelectProfileDialog"));
  setWindowTitle(Tr("Multiple profiles found"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  laNote = new QLabel(this);
  laNote->setObjectName(QStringLiteral("laNote"));
  laNote->setTextFormat(Qt::PlainText);
  laNote->setWordWrap(true);
  laNote->hide();
  laSelect = new QLabel(Tr("&Select Thunderbird profile:"), this);
  laSelect->setObjectName(QStringLiteral("laSelect"));
  lbProfiles = new QListWidget(this);
  lbProfiles->setObjectName(QStringLiteral("lbProfiles"));
  lbProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
  lbProfiles->setMinimumSize(ListMinWidth, ListMinHeight);
  laSelect->setBuddy(lbProfiles);

  auto *main = new QVBoxLayout(this);
  main->addWidget(laNote);
  main->addWidget(laSelect);
  main->addWidget(lbProfiles, 1);
  main->addLayout(NewOkCancelRow(this, imlGlyphs, 0, OKBtn, CancelBtn, Tr("&OK"), Tr("Cancel")));
  // A double click picks the profile as OK does.
  connect(lbProfiles, &QListWidget::itemDoubleClicked, OKBtn, &QAbstractButton::click);
  LoadIcons({imlGlyphs});
}

bool TSelectProfileDialog::Execute(const QPoint &APos, TProfileList &ProfList, QString &AProfile,
                                   const QString &Note) {
  // The title says what the user sees: with a single profile there is no "multiple".
  setWindowTitle(ProfList.Count() > 1 ? Tr("Multiple profiles found") : Tr("Thunderbird profile"));
  laNote->setText(Note);
  laNote->setVisible(!Note.isEmpty());
  lbProfiles->clear();
  for (int i = 0; i < ProfList.Count(); ++i) {
    const QString name = ProfList.Name(i);
    auto *item = new QListWidgetItem(MarkOptionLikeName(name, ProfList.GetProfileName(name)), lbProfiles);
    item->setToolTip(OptionLikeNameError(name));
    // The text shown may be a display name with a mark, so it cannot serve to find the profile
    // again.
    item->setData(ProfileIndexRole, i);
  }
  // Wide enough for every entry, a marked one's note included.
  lbProfiles->setMinimumWidth(qMax(ListMinWidth, lbProfiles->sizeHintForColumn(0) + 2 * lbProfiles->frameWidth() +
                                                     lbProfiles->verticalScrollBar()->sizeHint().width()));
  QString wanted = AProfile.isEmpty() ? ProfList.DefaultProfile() : AProfile;
  const int index = ProfList.IndexOf(wanted);
  // IndexOf gives a negative number for an unknown name, and row 0 is then selected.
  lbProfiles->setCurrentRow(index >= 0 ? index : 0);
  lbProfiles->setFocus();
  // One negative coordinate is enough: (-1, 40) centres the dialog too.
  const QPoint pos = APos.x() < 0 || APos.y() < 0 ? CenterOnMainForm : APos;
  // Leaving here keeps the caller's AProfile as it was.
  if (ShowModalAt(pos) != mrOk) return false;
  const QListWidgetItem *item = lbProfiles->currentItem();
  // Without a current entry the first profile is taken.
  AProfile = ProfList.Name(item ? item->data(ProfileIndexRole).toInt() : 0);
  return true;
}
