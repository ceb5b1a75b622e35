/*
 * Lets the user pick an account and either a file manager or another application, and hands
 * account, password and command line back to the caller; it starts nothing itself. A start button
 * sets Mode when pressed, its mrOk then passes through done, which keeps the dialog open while the
 * program of that mode is not found, and Execute at last reads the fields. LoadFromIni fills the
 * fields and remembers file and section; until it has run, SaveToIni, called by the destructor,
 * writes nothing.
 */
#include "AppDlg.h"

#include "Exceptions.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StoredLists.h"
#include "StringUtils.h"
#include "starter/StarterRun.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/input/NewPwdDlg.h"
#include "ui/look/SvgIconList.h"
#include "platform/WinShell.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Loading and saving pass the same prefix and count, so that the history is read back under the
// keys it was written with.
const QString AppPrefix = QStringLiteral("App");
constexpr int AppHistoryCount = 20;
constexpr int FieldMinWidth = 320;
constexpr int StartButtonWidth = 90;
// The password of an account to start a program with.
constexpr int AppPasswordMinLength = 8;

// Positions in imlGlyphs: the order must match the names added in the constructor.
enum { giStart = 0, giSelect, giClose };

}  // namespace

TAppDialog::TAppDialog(QWidget *parent) : TBvDialog(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  setWindowTitle(Tr("Start an application under different user account"));
  imlGlyphs = new TSvgIconList(this, 20);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("user-run"), QStringLiteral("dir-sel"), QStringLiteral("close")});

  laAccount = new QLabel(Tr("User &account:"), this);
  edAccount = new QLineEdit(this);
  edAccount->setObjectName(QStringLiteral("edAccount"));
  edAccount->setToolTip(Tr("User account"));
  edAccount->setPlaceholderText(Tr("User account"));
  laAccount->setBuddy(edAccount);
  laFileMgr = new QLabel(Tr("&File manager:"), this);
  edFileMgr = new QLineEdit(this);
  edFileMgr->setObjectName(QStringLiteral("edFileMgr"));
  edFileMgr->setToolTip(Tr("User selected file manager"));
  edFileMgr->setMinimumWidth(FieldMinWidth);
  laFileMgr->setBuddy(edFileMgr);
  laApp = new QLabel(Tr("&Other application:"), this);
  cbApp = new QComboBox(this);
  cbApp->setObjectName(QStringLiteral("cbApp"));
  cbApp->setEditable(true);
  // Typed text does not enter the list by itself; Execute adds it once the program was found and
  // the password question is settled.
  cbApp->setInsertPolicy(QComboBox::NoInsert);
  cbApp->setToolTip(Tr("Other application"));
  laApp->setBuddy(cbApp);

  bbSelFileMgr = NewGlyphButton(this, "bbSelFileMgr", QString(), imlGlyphs, giSelect, Tr("Select file manager"));
  bbSelApp = NewGlyphButton(this, "bbSelApp", QString(), imlGlyphs, giSelect, Tr("Select application"));
  bbStartFileMgr = NewGlyphButton(this, "bbStartFileMgr", Tr("&Start"), imlGlyphs, giStart, Tr("Run file manager"));
  bbStartApp = NewGlyphButton(this, "bbStartApp", Tr("S&tart"), imlGlyphs, giStart, Tr("Run selected application"));
  // Both buttons give the same result, so only Mode tells them apart afterwards.
  for (TKxButton *b : {bbStartFileMgr, bbStartApp}) {
    b->SetLayout(blGlyphLeft);
    b->setMinimumWidth(StartButtonWidth);
    b->SetModalResult(mrOk);
  }
  CloseBtn = NewGlyphButton(this, "CloseBtn", Tr("Close"), imlGlyphs, giClose);
  CloseBtn->SetLayout(blGlyphLeft);
  CloseBtn->setMinimumSize(101, 34);
  CloseBtn->SetModalResult(mrCancel);
  CloseBtn->SetCancel(true);

  auto *grid = new QGridLayout;
  grid->addWidget(laAccount, 0, 0);
  grid->addWidget(edAccount, 0, 1);
  grid->addWidget(laFileMgr, 1, 0);
  grid->addWidget(edFileMgr, 1, 1);
  grid->addWidget(bbSelFileMgr, 1, 2);
  grid->addWidget(bbStartFileMgr, 1, 3);
  grid->addWidget(laApp, 2, 0);
  grid->addWidget(cbApp, 2, 1);
  grid->addWidget(bbSelApp, 2, 2);
  grid->addWidget(bbStartApp, 2, 3);
  grid->setColumnStretch(1, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(CloseBtn);
  auto *top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addStretch(1);
  top->addLayout(bottom);

  // The button pressed says what is started.
  connect(bbStartFileMgr, &QAbstractButton::pressed, this, [this] { Mode = amFileMgr; });
  // Qt emits pressed before clicked, so Mode is set early enough for done, which needs it to
  // choose the field to check.
  connect(bbStartApp, &QAbstractButton::pressed, this, [this] { Mode = amApp; });
  connect(bbSelFileMgr, &QAbstractButton::clicked, this, &TAppDialog::SelectFileManager);
  connect(bbSelApp, &QAbstractButton::clicked, this, &TAppDialog::SelectApplication);
  LoadIcons({imlGlyphs});
  // Taken once the layout is filled; LoadFromIni uses it as the least height.
  FDesignHeight = sizeHint().height();
}

// The child widgets still exist here, as QWidget's destructor deletes them later, so their texts
// can be saved. An exception leaving a destructor would end the program.
TAppDialog::~TAppDialog() {
  try {
    SaveToIni();
  } catch (const EBvError &) {
    // The dialog's place and inputs are not worth a message at the end.
  }
}

// File and section are kept even when there is nothing to read yet, so that SaveToIni has its
// target.
void TAppDialog::LoadFromIni(const QString &AIniName, const QString &ASection) {
  FIniName = AIniName;
  FSection = ASection;
  if (FIniName.isEmpty() || FSection.isEmpty() || !QFileInfo(FIniName).isFile()) return;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
  QStringList apps;
  LoadHistoryFromIni(ini, FSection, AppPrefix, apps, AppHistoryCount, false);
  cbApp->clear();
  cbApp->addItems(apps);
  if (ini.SectionExists(FSection)) {
    const int width = ini.ReadInteger(FSection, QStringLiteral("Width"), 0);
    const int height = ini.ReadInteger(FSection, QStringLiteral("Height"), 0);
    // A missing width leaves the present one. With a design height of 180, a stored 150 becomes
    // 180 and a stored 300 stays.
    resize(width > 0 ? width : this->width(), height > FDesignHeight ? height : FDesignHeight);
    int left = ini.ReadInteger(FSection, QStringLiteral("Left"), -1);
    int top = ini.ReadInteger(FSection, QStringLiteral("Top"), -1);
    // A missing coordinate reads as -1 and leaves the place alone. The resize comes first because
    // the fit needs the final size.
    if (left >= 0 && top >= 0) {
      FitToWorkArea(left, top, this->width(), this->height());
      SetPosition(QPoint(left, top));
    }
  }
  edFileMgr->setText(ini.ReadString(FSection, QStringLiteral("FileManager"), QString()));
  // Comes after addItems, which selects the first entry of an empty box; the last text used would
  // otherwise be replaced by it.
  cbApp->setCurrentText(ini.ReadString(FSection, QStringLiteral("Application"), QString()));
}

void TAppDialog::SaveToIni() {
  if (FIniName.isEmpty() || FSection.isEmpty()) return;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  // The file holds the groups' passwords too.
  ini.SetOwnerOnly(true);
  ini.WriteInteger(FSection, QStringLiteral("Top"), y());
  ini.WriteInteger(FSection, QStringLiteral("Left"), x());
  ini.WriteInteger(FSection, QStringLiteral("Height"), height());
  ini.WriteInteger(FSection, QStringLiteral("Width"), width());
  ini.WriteString(FSection, QStringLiteral("FileManager"), edFileMgr->text());
  ini.WriteString(FSection, QStringLiteral("Application"), cbApp->currentText());
  QStringList apps;
  for (int i = 0; i < cbApp->count(); ++i) apps << cbApp->itemText(i);
  SaveHistoryToIni(ini, FSection, AppPrefix, false, apps, AppHistoryCount, false);
  ini.UpdateFile();
}

namespace {

// A bare name such as "mc" is searched for in PATH; one with a slash, such as "/usr/bin/mc", must
// be an existing file, and a folder does not count.
bool ProgramFound(const QString &Program) {
  if (Program.isEmpty()) return false;
  if (!Program.contains(QLatin1Char('/'))) return !QStandardPaths::findExecutable(Program).isEmpty();
  return QFileInfo(Program).isFile();
}

}  // namespace

// Only the first word is checked, so arguments are allowed: "/usr/bin/mc -b" looks for
// "/usr/bin/mc". An empty field gives an empty word, which counts as not found.
bool TAppDialog::ProgramExists(TAppMode AMode) const {
  if (AMode == amFileMgr) return ProgramFound(SplitCommandText(edFileMgr->text()).value(0));
  return ProgramFound(SplitCommandText(cbApp->currentText()).value(0));
}

// Returning without the inherited done keeps the dialog open. Results other than mrOk pass
// unchecked, so it can be closed with empty fields.
void TAppDialog::done(int Result) {
  if (Result == mrOk && !ProgramExists(Mode)) {
    QWidget *field = Mode == amFileMgr ? static_cast<QWidget *>(edFileMgr) : cbApp;
    ErrorDialogAt(field->mapToGlobal(QPoint(0, field->height())),
                  Mode == amFileMgr ? Tr("Please specify a file manager!") : Tr("Please specify an application!"));
    field->setFocus();
    return;
  }
  TBvDialog::done(Result);
}

// User and Pwd go in as the starting values. When this returns false, by either dialog being
// cancelled, all three arguments are unchanged.
bool TAppDialog::Execute(QString &User, QString &Pwd, QString &AppPath) {
  edAccount->setText(User);
  if (ShowModalAt(CenterOnMainForm) != mrOk) return false;
  const QString account = edAccount->text().trimmed();
  // The own account starts the program without su: no password to ask for.
  if (!AccountNeedsPassword(account)) {
    Pwd.clear();
  } else if (Pwd.isEmpty() || account.compare(User, Qt::CaseInsensitive) != 0) {
    // Reached when no password was passed in or the account is no longer the one it came with;
    // User must therefore keep its old value up to here. The local copy keeps a cancelled question
    // from touching Pwd.
    QString pwd;
    if (!ShowNewPwdDialog(CenterOnMainForm, Tr("Password for user: ") + account, pwd, false, false,
                          AppPasswordMinLength))
      return false;
    Pwd = pwd;
  }
  User = account;
  if (Mode == amApp) {
    AppPath = cbApp->currentText().trimmed();
    // The application used goes to the top of the list.
    const int old = cbApp->findText(AppPath, Qt::MatchFixedString);
    // With A, B, C in the list, starting C gives C, A, B. AppPath already holds the text, since
    // removing an entry can change what the box shows.
    if (old >= 0) cbApp->removeItem(old);
    cbApp->insertItem(0, AppPath);
    cbApp->setCurrentIndex(0);
  } else {
    AppPath = edFileMgr->text().trimmed();
  }
  return true;
}

// Opens in the folder of the current program when that has a path: "/opt/tool/run -x" starts in
// "/opt/tool". The result is empty when the user cancels.
QString TAppDialog::ChooseProgram(const QString &Title, const QString &Current) {
  const QString program = SplitCommandText(Current).value(0);
  const QString start =
      program.contains(QLatin1Char('/')) ? QFileInfo(program).absolutePath() : GetProgramFilesFolder(0);
  return QFileDialog::getOpenFileName(this, Title, start,
                                      FileDialogFilters(Tr("Programs|*|all|*.*")).join(QStringLiteral(";;")));
}

void TAppDialog::SelectFileManager() {
  const QString file = ChooseProgram(Tr("Select file manager"), edFileMgr->text());
  // A path with a space is quoted, because ProgramExists splits the field into words and would
  // otherwise check only the part before the space.
  if (!file.isEmpty()) edFileMgr->setText(QuoteIfNeeded(file, QStringLiteral(" ")));
}

void TAppDialog::SelectApplication() {
  const QString file = ChooseProgram(Tr("Select application"), cbApp->currentText());
  if (file.isEmpty()) return;
  const QString entry = QuoteIfNeeded(file, QStringLiteral(" "));
  // The entry joins the list at once, so it is saved with the history even when nothing is
  // started.
  cbApp->insertItem(0, entry);
  cbApp->setCurrentIndex(0);
}
