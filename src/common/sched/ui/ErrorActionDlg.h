#pragma once
// "Subsequent action": the kinds of backup error on which the action after
// the backup (standby, shut down, ...) is not carried out. The choice is a bit
// mask, written as the option "erractions" with the mask in decimal; the
// backup program (or Mailkeep, which carries out its end action itself)
// skips the action when an error of a chosen kind occurred. The bits are
// TErrorActionBit of suite/BackupResult.h.
//
//   int mask = 0;
//   if (ShowErrorActionDialog(GetControlBottomRight(button), "Shutdown", mask)) ...
#include "suite/BackupResult.h"
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QGroupBox;
class TKxButton;
class TSvgIconList;

class TErrorActionDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TErrorActionDialog(QWidget *parent = nullptr);

  // Shows the dialog with its top-left at APos (not above the point), the
  // group captioned "No <SubAction> on these errors" and the boxes ticked
  // from CheckMask. OK: CheckMask := the ticked boxes (bits above the five are
  // cleared), true; otherwise CheckMask unchanged, false.
  bool Execute(const QPoint &APos, const QString &SubAction, int &CheckMask);

  TSvgIconList *imlGlyphs;
  QGroupBox *gbSettings;
  QCheckBox *cbErr1, *cbErr2, *cbErr4, *cbErr8, *cbErr16;
  TKxButton *OKBtn, *CancelBtn;

  // The boxes in the order of their bits.
  QCheckBox *Box(int Bit) const;
};

// Creates the dialog (owner: the application), runs Execute and frees it.
bool ShowErrorActionDialog(const QPoint &APos, const QString &SubAction, int &CheckMask);
