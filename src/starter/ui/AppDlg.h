#pragma once
// "Start an application under different user account": the account, a file
// manager or another program, and (when needed) the account's password; the
// main window then starts the program as that account without waiting for
// it. Its place, size and inputs live in a section of BvStarter.ini.
#include "ui/forms/BvDialog.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class TKxButton;
class TSvgIconList;

enum TAppMode { amFileMgr, amApp };

class TAppDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TAppDialog(QWidget *parent = nullptr);
  // Writes the settings into the file given to LoadFromIni.
  ~TAppDialog() override;

  // Remembers the file and section, then loads the application list, the
  // dialog's place and size (a height only when larger than the design's)
  // and the two texts.
  void LoadFromIni(const QString &AIniName, const QString &ASection);
  // The settings into the remembered file (kept readable by its owner only:
  // it holds passwords); raises EWriteError when it cannot be written.
  void SaveToIni();
  // Shows the dialog for the account User. OK asks for the password when Pwd
  // is empty or the account was changed; true with User, Pwd and AppPath (the
  // chosen program's command line) set.
  bool Execute(QString &User, QString &Pwd, QString &AppPath);

  // Whether the chosen program exists (what OK checks): the file manager's
  // path, or the program part of the application's command line; a name
  // without folder is looked for in PATH.
  bool ProgramExists(TAppMode AMode) const;
  void SelectFileManager();
  void SelectApplication();

  TAppMode Mode = amFileMgr;
  TSvgIconList *imlGlyphs;
  QLabel *laAccount;
  QLineEdit *edAccount;
  QLabel *laFileMgr;
  QLineEdit *edFileMgr;
  TKxButton *bbSelFileMgr;
  TKxButton *bbStartFileMgr;
  QLabel *laApp;
  QComboBox *cbApp;
  TKxButton *bbSelApp;
  TKxButton *bbStartApp;
  TKxButton *CloseBtn;

 protected:
  void done(int Result) override;

 private:
  // The file dialog; empty when cancelled.
  QString ChooseProgram(const QString &Title, const QString &Current);

  QString FIniName;
  QString FSection;
  int FDesignHeight = 0;
};
