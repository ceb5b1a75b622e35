// The main window's controls: one builder per panel, group and page.
#include "TbMain.h"

#include "GnuGetText.h"
#include "ui/controls/CheckGroupBox.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Glyphs of imlGlyphs (24 px) by index.
enum TGlyph : int {
  // The order must match the names given to imlGlyphs in BuildControls, because the buttons find
  // their picture by number alone: giProfile is 0 and belongs to "profile", giQuit is 11 and
  // belongs to "switchoff". A new glyph goes into both lists at the same place.
  giProfile,
  giFiles,
  giFolder,
  giVolume,
  giPlaceholder,
  giLog,
  giKey,
  giMail,
  giEdit,
  giHelp,
  giInfo,
  giQuit,
};
// Icons of imlIcons (32 px) by index.
enum TIcon : int { icBackup, icSchedule, icShortcut, icRestore, icMove };

// Sizes of the window's buttons (96-dpi pixels).
constexpr int SmallButtonSize = 30;
// Width of the two picture-only buttons beside the backup button. They share IconButtonHeight with
// the action buttons, which keeps that row level.
constexpr int IconButtonWidth = 44;
constexpr int IconButtonHeight = 40;
constexpr int ActionButtonWidth = 170;
constexpr int BottomButtonWidth = 100;
// A minimum only; the lists grow with the window.
constexpr int ListHeight = 84;
constexpr int WaitEditWidth = 44;
// Shifts a control to the right to show that it depends on the one above it.
constexpr int DependentIndent = 20;

// The buddy gets the focus when the user presses the letter marked with "&", and ShowFocusedHint
// finds a control's label through it. The control therefore has to exist before its label, which
// is why the builders below create the edit or list first.
QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text, QWidget *Buddy = nullptr) {
  auto *l = new QLabel(Text, Parent);
  l->setObjectName(QLatin1String(Name));
  if (Buddy) l->setBuddy(Buddy);
  return l;
}

// A read-only edit still takes the focus and lets its text be selected and copied, which a
// disabled one would not. That is why such fields also appear in the tab order.
QLineEdit *NewEdit(QWidget *Parent, const char *Name, bool ReadOnly) {
  auto *e = new QLineEdit(Parent);
  e->setObjectName(QLatin1String(Name));
  e->setReadOnly(ReadOnly);
  return e;
}

// The name is the member's name, as for all controls here; it is given as plain Latin-1 text and
// is not translated.
QCheckBox *NewCheckBox(QWidget *Parent, const char *Name, const QString &Text) {
  auto *c = new QCheckBox(Text, Parent);
  c->setObjectName(QLatin1String(Name));
  return c;
}

// These buttons have no caption, so the hint is the only text that says what they do.
// ShowFocusedHint shows it on F11. The fixed square size is possible because no translated text
// has to fit in.
TKxButton *NewSmallButton(QWidget *Parent, const char *Name, TSvgIconList *Images, int Image, const QString &Hint) {
  TKxButton *b = NewGlyphButton(Parent, Name, QString(), Images, Image, Hint);
  b->setFixedSize(SmallButtonSize, SmallButtonSize);
  return b;
}

// The size is a minimum, not fixed, so that a longer translated caption can widen the button.
TKxButton *NewActionButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images,
                           int Image, const QString &Hint = QString()) {
  TKxButton *b = NewGlyphButton(Parent, Name, Caption, Images, Image, Hint);
  b->SetLayout(blGlyphLeft);
  b->setMinimumSize(ActionButtonWidth, IconButtonHeight);
  return b;
}

// The list only displays the filters, so its entries cannot be selected. Changes go through the
// edit button beside it.
QListWidget *NewFilterList(QWidget *Parent, const char *Name) {
  auto *l = new QListWidget(Parent);
  l->setObjectName(QLatin1String(Name));
  l->setSelectionMode(QAbstractItemView::NoSelection);
  l->setMinimumHeight(ListHeight);
  return l;
}

}  // namespace

// Runs once, from the constructor. The icon lists come first because the builders hand them to
// their buttons. ConnectControls and SetTabOrder come last because they work on the finished
// controls, whose pointers are unset before that.
void TMainForm::BuildControls() {
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // Same order as TGlyph. A name inserted in the middle would shift the pictures of all buttons
  // after it.
  imlGlyphs->AddNames({QStringLiteral("profile"), QStringLiteral("file-list"), QStringLiteral("dir-sel"),
                       QStringLiteral("volume"), QStringLiteral("placeholder"), QStringLiteral("doc-view"),
                       QStringLiteral("key"), QStringLiteral("mail"), QStringLiteral("app-edit"),
                       QStringLiteral("help"), QStringLiteral("info-blue"), QStringLiteral("switchoff")});
  imlIcons = new TSvgIconList(this, 32);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  // Same order as TIcon: icBackup is 0 and belongs to "backup-run", icMove is 4 and belongs to
  // "mail-move".
  imlIcons->AddNames({QStringLiteral("backup-run"), QStringLiteral("task-schedule"),
                      QStringLiteral("backup-shortcut"), QStringLiteral("restore-run"),
                      QStringLiteral("mail-move")});
  // The two set names are the ones main passes to LoadZipImages before it creates the window.
  LoadIconSet(QStringLiteral("dialogs"), {imlGlyphs, imlIcons});
  LoadIconSet(QStringLiteral("default"), {imlGlyphs, imlIcons});

  auto *main = new QVBoxLayout(this);
  main->addWidget(BuildTopPanel());
  // Only the backup group has a stretch factor, so it takes the height gained when the window is
  // enlarged.
  main->addWidget(BuildBackupGroup(), 1);

  auto *lower = new QHBoxLayout;
  gbRestore = new QGroupBox(BvTr("Restore mail data"), this);
  gbRestore->setObjectName(QStringLiteral("gbRestore"));
  auto *restoreBox = new QHBoxLayout(gbRestore);
  bbRestore = NewActionButton(gbRestore, "bbRestore", BvTr("Start &restore"), imlIcons, icRestore);
  restoreBox->addWidget(bbRestore);
  // Restore and tools have the same factor and share the width of the row evenly, as far as their
  // buttons allow.
  lower->addWidget(gbRestore, 1);
  gbTools = new QGroupBox(BvTr("Tools"), this);
  gbTools->setObjectName(QStringLiteral("gbTools"));
  auto *toolsBox = new QHBoxLayout(gbTools);
  bbMove = NewActionButton(gbTools, "bbMove", BvTr("Mo&ve mail data"), imlIcons, icMove);
  toolsBox->addWidget(bbMove);
  lower->addWidget(gbTools, 1);
  main->addLayout(lower);

  main->addWidget(BuildBottomPanel());
  ConnectControls();
  SetTabOrder();
}

// Lays the fields out in four columns. Profile and mail directory stand side by side, two columns
// each, with labels in row 0 and fields in row 1. The backup directory spans all four columns in
// rows 2 and 3.
QWidget *TMainForm::BuildTopPanel() {
  paTop = new QWidget(this);
  paTop->setObjectName(QStringLiteral("paTop"));
  auto *grid = new QGridLayout(paTop);
  grid->setContentsMargins(0, 0, 0, 0);

  leProfile = NewEdit(paTop, "leProfile", true);
  laProfile = NewLabel(paTop, "laProfile", BvTr("Mail profile"), leProfile);
  bbProfile = NewSmallButton(paTop, "bbProfile", imlGlyphs, giProfile, BvTr("Select Thunderbird profile"));
  bbShowFiles = NewSmallButton(paTop, "bbShowFiles", imlGlyphs, giFiles, BvTr("Show files"));
  leMailDir = NewEdit(paTop, "leMailDir", true);
  laMailDir = NewLabel(paTop, "laMailDir", BvTr("Mail directory"), leMailDir);
  // The only one of the three fields that can be typed into; profile and mail directory are just
  // shown.
  leBackupDir = NewEdit(paTop, "leBackupDir", false);
  laBackupDir = NewLabel(paTop, "laBackupDir", BvTr("&Backup directory"), leBackupDir);
  btDest = NewSmallButton(paTop, "btDest", imlGlyphs, giFolder, BvTr("Select backup directory"));
  btnVolume = NewSmallButton(paTop, "btnVolume", imlGlyphs, giVolume, BvTr("Use volume name instead of drive letter"));
  btnPlaceholder = NewSmallButton(paTop, "btnPlaceholder", imlGlyphs, giPlaceholder, BvTr("Insert placeholder"));

  grid->addWidget(laProfile, 0, 0, 1, 2);
  grid->addWidget(laMailDir, 0, 2, 1, 2);
  // Field and button share a nested row, so the button stays at the field's end while the field
  // takes the spare width.
  auto *profileRow = new QHBoxLayout;
  profileRow->addWidget(leProfile, 1);
  profileRow->addWidget(bbProfile);
  grid->addLayout(profileRow, 1, 0, 1, 2);
  auto *mailRow = new QHBoxLayout;
  mailRow->addWidget(leMailDir, 1);
  mailRow->addWidget(bbShowFiles);
  grid->addLayout(mailRow, 1, 2, 1, 2);
  grid->addWidget(laBackupDir, 2, 0, 1, 4);
  auto *backupRow = new QHBoxLayout;
  backupRow->addWidget(leBackupDir, 1);
  for (TKxButton *b : {btDest, btnVolume, btnPlaceholder}) backupRow->addWidget(b);
  grid->addLayout(backupRow, 3, 0, 1, 4);
  // Columns 0 and 2 stand for the left and right half. The factors 2 and 3 give the mail directory
  // the larger part: about 200 and 300 of 500 pixels.
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(2, 3);
  return paTop;
}

// Creates the group with its four pages and the row of buttons below them. The page builders
// return widgets without a parent; addTab makes the tab widget their owner.
QGroupBox *TMainForm::BuildBackupGroup() {
  gbBackup = new QGroupBox(BvTr("Backup mail data"), this);
  gbBackup->setObjectName(QStringLiteral("gbBackup"));
  auto *box = new QVBoxLayout(gbBackup);
  pcBackup = new QTabWidget(gbBackup);
  pcBackup->setObjectName(QStringLiteral("pcBackup"));
  // The order matters: FormShow selects page 0, which has to remain the settings page if the
  // window is to open with it.
  pcBackup->addTab(BuildSettingsPage(), BvTr("Settings"));
  pcBackup->addTab(BuildOptionsPage(), BvTr("Options"));
  pcBackup->addTab(BuildStatusPage(), BvTr("Status window"));
  pcBackup->addTab(BuildSelectionsPage(), BvTr("Selections"));
  // A screen reader names the pages' tabs after the group.
  pcBackup->tabBar()->setAccessibleName(gbBackup->title());
  box->addWidget(pcBackup, 1);

  auto *row = new QHBoxLayout;
  bbBackup = NewActionButton(gbBackup, "bbBackup", BvTr("Start bac&kup"), imlIcons, icBackup);
  bbWinTask = NewGlyphButton(gbBackup, "bbWinTask", QString(), imlIcons, icSchedule,
                             BvTr("Create Scheduled Task"));
  bbBackupShortcut = NewGlyphButton(gbBackup, "bbBackupShortcut", QString(), imlIcons, icShortcut,
                                    BvTr("Create Desktop shortcut to start backup"));
  for (TKxButton *b : {bbWinTask, bbBackupShortcut}) b->setFixedSize(IconButtonWidth, IconButtonHeight);
  // Takes the rest of the row, as its two neighbours have a fixed size.
  row->addWidget(bbBackup, 1);
  row->addWidget(bbWinTask);
  row->addWidget(bbBackupShortcut);
  box->addLayout(row);
  return gbBackup;
}

// The check boxes fill the left column and the log group stands at the right. The values come
// later: FormCreate sets the calendar box.
QWidget *TMainForm::BuildSettingsPage() {
  tsSettings = new QWidget;
  tsSettings->setObjectName(QStringLiteral("tsSettings"));
  auto *grid = new QGridLayout(tsSettings);
  cbCalendar = NewCheckBox(tsSettings, "cbCalendar", BvTr("Include &calendar data"));
  cbNoComp = NewCheckBox(tsSettings, "cbNoComp", BvTr("&No compression"));
  cbSync = NewCheckBox(tsSettings, "cbSync", BvTr("S&ynchronize backup directory"));
  cbSyncRecycle = NewCheckBox(tsSettings, "cbSyncRecycle", BvTr("Use Recycle B&in"));
  rgLog = new QGroupBox(BvTr("Log file"), tsSettings);
  rgLog->setObjectName(QStringLiteral("rgLog"));
  auto *logBox = new QHBoxLayout(rgLog);
  // Both radio buttons have rgLog as parent. Qt makes buttons of one parent exclude each other,
  // and ShowFocusedHint recognises them by it to show the group's title.
  rbLogShort = new QRadioButton(BvTr("S&hort"), rgLog);
  rbLogShort->setObjectName(QStringLiteral("rbLogShort"));
  // One of the two has to be on from the start, since a group of radio buttons otherwise begins
  // with none chosen.
  rbLogShort->setChecked(true);
  rbLogLong = new QRadioButton(BvTr("&Long"), rgLog);
  rbLogLong->setObjectName(QStringLiteral("rbLogLong"));
  bbShowLog = NewSmallButton(rgLog, "bbShowLog", imlGlyphs, giLog, BvTr("Show backup log file"));
  logBox->addWidget(rbLogShort);
  logBox->addWidget(rbLogLong);
  logBox->addStretch(1);
  logBox->addWidget(bbShowLog);

  grid->addWidget(cbCalendar, 0, 0);
  grid->addWidget(cbNoComp, 1, 0);
  grid->addWidget(cbSync, 2, 0);
  // Indented: it belongs to the synchronisation above it.
  auto *recycleRow = new QHBoxLayout;
  recycleRow->addSpacing(DependentIndent);
  recycleRow->addWidget(cbSyncRecycle);
  grid->addLayout(recycleRow, 3, 0);
  // Covers rows 0 to 2 of the right column; the top alignment keeps the group from being stretched
  // over their full height.
  grid->addWidget(rgLog, 0, 1, 3, 1, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Row 4 is empty and takes the spare height, so the controls stay together at the top.
  grid->setRowStretch(4, 1);
  return tsSettings;
}

// The password controls are children of the encryption group, while the mail row is a plain layout
// below it on the page.
QWidget *TMainForm::BuildOptionsPage() {
  tsOptions = new QWidget;
  tsOptions->setObjectName(QStringLiteral("tsOptions"));
  auto *box = new QVBoxLayout(tsOptions);
  gbEncrypt = new TCheckGroupBox(BvTr("&Encrypt files"), tsOptions);
  gbEncrypt->setObjectName(QStringLiteral("gbEncrypt"));
  auto *cryptRow = new QHBoxLayout(gbEncrypt);
  cbFixPwd = NewCheckBox(gbEncrypt, "cbFixPwd", BvTr("Use &fixed password"));
  btnCryptPassword = NewSmallButton(gbEncrypt, "btnCryptPassword", imlGlyphs, giKey,
                                    BvTr("Enter fixed password for this task"));
  cryptRow->addWidget(cbFixPwd);
  cryptRow->addWidget(btnCryptPassword);
  // The stretch at the end keeps box and button at the left instead of spreading them over the
  // width.
  cryptRow->addStretch(1);
  box->addWidget(gbEncrypt);

  auto *mailRow = new QHBoxLayout;
  cbMail = NewCheckBox(tsOptions, "cbMail", BvTr("Send &mail after backup"));
  MailBtn = NewGlyphButton(tsOptions, "MailBtn", BvTr("E&dit"), imlGlyphs, giMail,
                           BvTr("Settings for automatic E-Mail delivery after backup"));
  // A caption with the picture at its left, unlike the small buttons; the minimum width leaves
  // room for longer translations.
  MailBtn->SetLayout(blGlyphLeft);
  MailBtn->setMinimumWidth(BottomButtonWidth);
  mailRow->addWidget(cbMail);
  mailRow->addWidget(MailBtn);
  mailRow->addStretch(1);
  box->addLayout(mailRow);
  box->addStretch(1);
  return tsOptions;
}

QWidget *TMainForm::BuildStatusPage() {
  tsStatus = new QWidget;
  tsStatus->setObjectName(QStringLiteral("tsStatus"));
  auto *grid = new QGridLayout(tsStatus);
  // The position of an entry is its value. FormCreate selects it by Mk().StatusIndex and
  // WriteSettings stores currentIndex(), so "Not visible" is saved as 2. Moving an entry would
  // change the meaning of existing settings files; a new one belongs at the end.
  cbxStatus = new QComboBox(tsStatus);
  cbxStatus->setObjectName(QStringLiteral("cbxStatus"));
  // Drawn with a leading blank, as the list shows them.
  for (const char *item : {"Wait for prompt", "Close automatically", "Not visible", "Wait only on error",
                           "Not visible except on errors"})
    cbxStatus->addItem(QLatin1Char(' ') + BvTr(item));
  laStatus = NewLabel(tsStatus, "laStatus", BvTr("&Status window:"), cbxStatus);

  // Label, field, arrows and unit sit on a panel of their own, so that they can be treated as one
  // control.
  paWait = new QWidget(tsStatus);
  paWait->setObjectName(QStringLiteral("paWait"));
  auto *waitRow = new QHBoxLayout(paWait);
  waitRow->setContentsMargins(0, 0, 0, 0);
  // No automatic spacing, so the arrows touch the field they belong to. The gaps of 6 pixels to
  // the texts are added by hand below.
  waitRow->setSpacing(0);
  reWait = new TRangeEdit(paWait);
  reWait->setObjectName(QStringLiteral("reWait"));
  reWait->SetMinValue(MinWaitTime);
  reWait->SetMaxValue(MaxWaitTime);
  // Only a start value: FormCreate replaces it with the wait time of the settings.
  reWait->SetValue(DefaultWaitDelay);
  reWait->setFixedWidth(WaitEditWidth);
  udWait = new TNumUpDown(paWait);
  udWait->setObjectName(QStringLiteral("udWait"));
  // Ties the arrows to the field, which therefore has to be created first.
  udWait->SetAssociate(reWait);
  laWait = NewLabel(paWait, "laWait", BvTr("Close &after"), reWait);
  laSeconds = NewLabel(paWait, "laSeconds", BvTr("seconds"));
  waitRow->addWidget(laWait);
  waitRow->addSpacing(6);
  waitRow->addWidget(reWait);
  waitRow->addWidget(udWait);
  waitRow->addSpacing(6);
  waitRow->addWidget(laSeconds);
  waitRow->addStretch(1);
  cbStatusOnTop = NewCheckBox(tsStatus, "cbStatusOnTop", BvTr("Show always on &top"));

  grid->addWidget(laStatus, 0, 0);
  grid->addWidget(cbxStatus, 0, 1);
  grid->addWidget(paWait, 1, 1);
  grid->addWidget(cbStatusOnTop, 2, 1);
  // Column 2 and row 3 are empty and take the spare room, which keeps the controls at the top
  // left.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(3, 1);
  return tsStatus;
}

// Two lists side by side, each with its label above and its edit button at the right. Columns 0
// and 2 hold the lists and share the spare width evenly. The lists stay empty here;
// ShowFilterLists is called once the settings are known.
QWidget *TMainForm::BuildSelectionsPage() {
  tsSelections = new QWidget;
  tsSelections->setObjectName(QStringLiteral("tsSelections"));
  auto *grid = new QGridLayout(tsSelections);
  lbExclFiles = NewFilterList(tsSelections, "lbExclFiles");
  laExclFiles = NewLabel(tsSelections, "laExclFiles", BvTr("E&xcluded files"), lbExclFiles);
  bbEditFiles = NewSmallButton(tsSelections, "bbEditFiles", imlGlyphs, giEdit, BvTr("Edit excluded files"));
  lbExclTypes = NewFilterList(tsSelections, "lbExclTypes");
  laExclTypes = NewLabel(tsSelections, "laExclTypes", BvTr("Excluded file ty&pes"), lbExclTypes);
  bbEditTypes = NewSmallButton(tsSelections, "bbEditTypes", imlGlyphs, giEdit, BvTr("Edit excluded file types"));
  grid->addWidget(laExclFiles, 0, 0);
  grid->addWidget(lbExclFiles, 1, 0);
  // Level with the first line of the list instead of centred beside it.
  grid->addWidget(bbEditFiles, 1, 1, Qt::AlignTop);
  grid->addWidget(laExclTypes, 0, 2);
  grid->addWidget(lbExclTypes, 1, 2);
  grid->addWidget(bbEditTypes, 1, 3, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  return tsSelections;
}

QWidget *TMainForm::BuildBottomPanel() {
  paBottom = new QWidget(this);
  paBottom->setObjectName(QStringLiteral("paBottom"));
  auto *row = new QHBoxLayout(paBottom);
  row->setContentsMargins(0, 0, 0, 0);
  // Empty until FormShow enters the program title and, on a second line, the user's name.
  laProg = NewLabel(paBottom, "laProg", QString());
  bbHelp = NewSmallButton(paBottom, "bbHelp", imlGlyphs, giHelp, BvTr("Program help"));
  bbInfo = NewSmallButton(paBottom, "bbInfo", imlGlyphs, giInfo, BvTr("Info about the program"));
  bbQuit = NewGlyphButton(paBottom, "bbQuit", BvTr("&Quit"), imlGlyphs, giQuit, BvTr("Quit program and save settings"));
  bbQuit->SetLayout(blGlyphLeft);
  bbQuit->setMinimumSize(BottomButtonWidth, SmallButtonSize);
  // The text takes the spare width and so pushes the three buttons to the right edge.
  row->addWidget(laProg, 1);
  row->addWidget(bbHelp);
  row->addWidget(bbInfo);
  row->addWidget(bbQuit);
  return paBottom;
}

// Follows the window from top to bottom, with the tab pages in their order. A new control has to
// be entered here as well, or it keeps the place Qt gave it on creation. All controls must already
// belong to this window, so the pages have to be in the tab widget before this runs.
void TMainForm::SetTabOrder() {
  const QList<QWidget *> order{leProfile,     bbProfile,   leMailDir,   bbShowFiles,    leBackupDir, btDest,
                               btnVolume,     btnPlaceholder, pcBackup,  cbCalendar,     cbNoComp,    cbSync,
                               cbSyncRecycle, rbLogShort,  rbLogLong,   bbShowLog,      gbEncrypt,   cbFixPwd,
                               btnCryptPassword, cbMail,   MailBtn,     cbxStatus,      reWait,      cbStatusOnTop,
                               lbExclFiles,   bbEditFiles, lbExclTypes, bbEditTypes,    bbBackup,    bbWinTask,
                               bbBackupShortcut, bbRestore, bbMove,     bbHelp,         bbInfo,      bbQuit};
  // Links each control to its successor, going from front to back because each call builds on the
  // one before. The 36 entries give 35 pairs; the bound i + 1 stops before the last one, which has
  // no successor.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}
