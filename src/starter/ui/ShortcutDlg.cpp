/*
 * Translates between a BvStarter command line and a form, in both directions. Execute parses the
 * arguments into a TStarterShortcut, sets the widgets from it, and on OK builds new arguments from
 * the widgets. In between, done checks the input and keeps the dialog open until it is acceptable,
 * so Execute reads only checked values. ActErr and IniPath have no control to edit them; they wait
 * in FActErr and FIniPath so that editing an existing shortcut does not lose them.
 */
#include "ShortcutDlg.h"

#include "BuConsts.h"
#include "PathUtils.h"
#include "ProgramIdentity.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "starter/StarterSettings.h"
#include "starter/StarterShortcut.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/StatusWindow.h"
#include "ui/look/SvgIconList.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int ListMinWidth = 220;
constexpr int ListMinHeight = 150;
// The forbidden characters as the message lists them.
const QString InvalidCharsText = QStringLiteral("* ? < > : \" / \\ |");

// Positions in imlGlyphs; they must follow the order of the AddNames call in the constructor.
enum { giOk = 0, giCancel };

}  // namespace

TShortcutDialog::TShortcutDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("ShortcutDialog"));
  setWindowTitle(Tr("Create Desktop shortcut"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel")});

  laConfigs = new QLabel(Tr("Select backup &groups"), this);
  lbConfigs = new QListWidget(this);
  lbConfigs->setObjectName(QStringLiteral("lbConfigs"));
  lbConfigs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbConfigs->setMinimumSize(ListMinWidth, ListMinHeight);
  laConfigs->setBuddy(lbConfigs);

  rgAction = new QGroupBox(Tr("Action after backups"), this);
  rgAction->setObjectName(QStringLiteral("rgAction"));
  auto *actions = new QVBoxLayout(rgAction);
  // The order is tied to TStarterAction: a button's index is cast to that type and back. "Standby"
  // at index 2, for example, is stored as TStarterAction(2), so a caption moved here would change
  // which action runs.
  const QStringList captions{Tr("&None"),   Tr("&Prompt"),   Tr("&Standby"), Tr("&Hibernate"),
                             Tr("&Logoff"), Tr("Sh&utdown"), Tr("&Restart")};
  for (int i = 0; i < captions.size(); ++i) {
    auto *rb = new QRadioButton(captions[i], rgAction);
    rb->setObjectName(QStringLiteral("rgAction%1").arg(i));
    rbActions << rb;
    actions->addWidget(rb);
    // Changing the choice toggles two buttons, the old one off and the new one on; only the second
    // leads to an update. No button is checked before Execute, so cbTerm exists by the time this
    // runs.
    connect(rb, &QAbstractButton::toggled, this, [this](bool On) {
      if (On) UpdateTerminate();
    });
  }
  cbTerm = new QCheckBox(Tr("&Terminate all running programs before starting backups"), this);
  cbTerm->setObjectName(QStringLiteral("cbTerm"));

  laName = new QLabel(this);
  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  laName->setBuddy(edName);
  cbWritelog = new QCheckBox(Tr("&Write log file"), this);
  cbWritelog->setObjectName(QStringLiteral("cbWritelog"));
  cbLockScreen = new QCheckBox(Tr("Loc&k screen during backup"), this);
  cbLockScreen->setObjectName(QStringLiteral("cbLockScreen"));
  laIniPath = new QLabel(Tr("Path for settings and log:"), this);
  lbIniPath = new QLabel(this);
  lbIniPath->setObjectName(QStringLiteral("lbIniPath"));
  lbIniPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laIniPath->setBuddy(lbIniPath);

  auto *grid = new QGridLayout;
  grid->addWidget(laConfigs, 0, 0);
  grid->addWidget(lbConfigs, 1, 0);
  grid->addWidget(rgAction, 0, 1, 2, 1);
  grid->addWidget(cbTerm, 2, 0, 1, 2);
  grid->addWidget(laName, 3, 0, 1, 2);
  grid->addWidget(edName, 4, 0, 1, 2);
  auto *options = new QHBoxLayout;
  options->addWidget(cbWritelog);
  options->addWidget(cbLockScreen);
  options->addStretch(1);
  grid->addLayout(options, 5, 0, 1, 2);
  grid->addWidget(laIniPath, 6, 0, 1, 2);
  grid->addWidget(lbIniPath, 7, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  auto *top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  LoadIcons({imlGlyphs});
}

// Falls back to saNone while no button is checked, as before the first Execute.
int TShortcutDialog::ActionIndex() const {
  for (int i = 0; i < rbActions.size(); ++i)
    if (rbActions[i]->isChecked()) return i;
  return saNone;
}

// The tick is cleared, not just greyed out, so it does not come back when the user returns to an
// action that allows it.
void TShortcutDialog::UpdateTerminate() {
  const bool allowed = CanTerminate(TStarterAction(ActionIndex()));
  cbTerm->setEnabled(allowed);
  if (!allowed) cbTerm->setChecked(false);
}

void TShortcutDialog::ShowIniPath() {
  // IniDir is only displayed in place of an empty path; FIniPath stays empty, and so does the path
  // in the resulting command line.
  const QString path = FIniPath.isEmpty() ? IniDir : FIniPath;
  const int width = qMax(lbConfigs->width(), lbConfigs->minimumWidth());
  // The label gets a shortened path that fits the list's width, at least ListMinWidth; the tooltip
  // keeps the full one.
  lbIniPath->setText(MinimizeName(path, lbIniPath->fontMetrics(), width));
  lbIniPath->setToolTip(path);
}

bool TShortcutDialog::Execute(const QString &ATitle, const QString &ACaption, bool AShowLock,
                              const QStringList &ConfigList, QString &AName, QStringList &CmdLine,
                              const QString &APrompt) {
  setWindowTitle(ATitle);
  OKBtn->setText(APrompt.isEmpty() ? Tr("OK") : APrompt);
  laName->setText(ACaption);
  edName->setText(AName);
  lbConfigs->clear();
  lbConfigs->addItems(ConfigList);
  cbLockScreen->setVisible(AShowLock);

  const TStarterShortcut s = ParseStarterShortcut(CmdLine, ConfigList, AShowLock);
  // Groups are matched by their text. One that the command line names but ConfigList lacks gets no
  // row, and is therefore gone from the result after OK.
  for (int i = 0; i < lbConfigs->count(); ++i)
    lbConfigs->item(i)->setSelected(s.Groups.contains(lbConfigs->item(i)->text()));
  // An action outside the button range selects the first button, "None".
  rbActions.value(s.Action, rbActions.first())->setChecked(true);
  // Called directly because checking an already checked button emits no signal. It has to precede
  // the next line, which relies on the enabled state: a Terminate flag combined with an action
  // that does not allow it ends up unticked.
  UpdateTerminate();
  cbTerm->setChecked(s.Terminate && cbTerm->isEnabled());
  cbWritelog->setChecked(s.WriteLog);
  cbLockScreen->setChecked(s.LockScreen);
  FActErr = s.ActErr;
  FIniPath = s.IniPath;
  ShowIniPath();

  // On cancel AName and CmdLine are still untouched.
  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;

  TStarterShortcut out;
  // The groups come out in list order, whatever their order in the old command line: "B, A"
  // becomes "A, B" if the list shows A first.
  for (int i = 0; i < lbConfigs->count(); ++i)
    if (lbConfigs->item(i)->isSelected()) out.Groups << lbConfigs->item(i)->text();
  out.Action = TStarterAction(ActionIndex());
  out.Terminate = cbTerm->isChecked();
  out.WriteLog = cbWritelog->isChecked();
  // A lock option that was not offered is written as off.
  out.LockScreen = AShowLock && cbLockScreen->isChecked();
  out.ActErr = FActErr;
  out.IniPath = FIniPath;
  AName = edName->text().trimmed();
  CmdLine = BuildStarterShortcut(out);
  return true;
}

// Runs for OK and Cancel alike, but only OK is checked. Each refusal returns before the base class
// is called, which keeps the dialog open with the focus on the field to correct; only the first
// problem found is reported.
void TShortcutDialog::done(int Result) {
  if (Result == mrOk) {
    const auto refuse = [](QWidget *Focus, const QString &Text) {
      // Places the message at the lower left corner of the field concerned.
      ErrorDialogAt(Focus->mapToGlobal(QPoint(0, Focus->height())), Text);
      Focus->setFocus();
    };
    // Trimmed as in Execute, so a name of spaces counts as empty and the name checked is the one
    // handed back.
    const QString name = edName->text().trimmed();
    if (lbConfigs->selectedItems().isEmpty()) return refuse(lbConfigs, Tr("Please select at least one backup group!"));
    // A name kept from before names could be refused: it would start unknown groups, or none.
    for (const QListWidgetItem *item : lbConfigs->selectedItems())
      if (!GroupNameError(item->text()).isEmpty()) return refuse(lbConfigs, GroupNameError(item->text()));
    if (name.isEmpty()) return refuse(edName, Tr("Please specify a name for this task!"));
    // The list holds "|", which would otherwise end the message's title.
    if (!IsValidFileName(name))
      return refuse(edName, windowTitle() + QLatin1Char('|') +
                                SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), name, InvalidCharsText));
  }
  TBvDialog::done(Result);
}
