/*
 * Lets the user tick the kinds of backup error that suppress a subsequent action, and turns the
 * five boxes into a bit mask and back. The constructor builds the controls once; Execute ticks
 * them from the caller's mask, shows the dialog and writes a new mask only on OK.
 */
#include "sched/ui/ErrorActionDlg.h"

#include "StringFormat.h"
#include "ui/controls/KxButtons.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

enum { giOk = 0, giCancel };

}  // namespace

TErrorActionDialog::TErrorActionDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("ErrorActionDialog"));
  setWindowTitle(Tr("Subsequent action"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // giOk is the position of "ok" in this list, so the names and the enum must change together.
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  gbSettings = new QGroupBox(this);
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  auto *boxes = new QVBoxLayout(gbSettings);
  auto box = [&](const char *name, const char *caption) {
    auto *b = new QCheckBox(Tr(caption), gbSettings);
    b->setObjectName(QLatin1String(name));
    boxes->addWidget(b);
    return b;
  };
  cbErr1 = box("cbErr1", "Task &file not found");
  cbErr2 = box("cbErr2", "&Destination not accessible");
  cbErr4 = box("cbErr4", "&Source directory not found");
  cbErr8 = box("cbErr8", "&Invalid task configuration");
  cbErr16 = box("cbErr16", "Other &errors during backup");

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(gbSettings);
  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
}

// Bit is a position, not a mask value: 2 gives cbErr4, because 1 << 2 is 4. It must lie in 0..4,
// as nothing checks it here.
QCheckBox *TErrorActionDialog::Box(int Bit) const {
  QCheckBox *const boxes[] = {cbErr1, cbErr2, cbErr4, cbErr8, cbErr16};
  return boxes[Bit];
}

bool TErrorActionDialog::Execute(const QPoint &APos, const QString &SubAction, int &CheckMask) {
  gbSettings->setTitle(SafeFormat(Tr("No %s on these errors"), SubAction));
  for (int bit = 0; bit < ErrorActionBitCount; ++bit) Box(bit)->setChecked(CheckMask & (1 << bit));
  // The title just set depends on SubAction, so the size is worked out anew before the dialog is
  // placed.
  adjustSize();
  if (ShowModalAt(APos) != mrOk) return false;
  // Built from zero and not from CheckMask: 37 (32 + 4 + 1) confirmed without a change comes back
  // as 5.
  int mask = 0;
  for (int bit = 0; bit < ErrorActionBitCount; ++bit)
    if (Box(bit)->isChecked()) mask |= 1 << bit;
  CheckMask = mask;
  return true;
}

bool ShowErrorActionDialog(const QPoint &APos, const QString &SubAction, int &CheckMask) {
  TErrorActionDialog dialog;
  return dialog.Execute(APos, SubAction, CheckMask);
}
