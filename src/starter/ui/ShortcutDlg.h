#pragma once
// The dialog behind BvStarter's desktop shortcuts and scheduled tasks: which
// groups run, which action follows, whether other programs are ended first,
// the lock screen, the run log, and the name of the shortcut or task. It
// turns the choices into BvStarter's command line (StarterShortcut.h) and,
// opened on an existing command line, shows what it does.
#include "ui/forms/BvDialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class TKxButton;
class TSvgIconList;

class TShortcutDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShortcutDialog(QWidget *parent = nullptr);

  // ATitle captions the window, ACaption the name field, APrompt the OK
  // button (empty: "OK"); AShowLock offers "Lock screen during backup".
  // ConfigList holds every group; AName and CmdLine (the arguments after the
  // program) are read and, on OK, replaced. True on OK.
  bool Execute(const QString &ATitle, const QString &ACaption, bool AShowLock, const QStringList &ConfigList,
               QString &AName, QStringList &CmdLine, const QString &APrompt = QString());

  // "Terminate all running programs" only goes with the actions from
  // standby to restart; unticked otherwise.
  void UpdateTerminate();
  // The chosen action (index of rgAction's buttons).
  int ActionIndex() const;

  TSvgIconList *imlGlyphs;
  QLabel *laConfigs;
  QListWidget *lbConfigs;
  QGroupBox *rgAction;
  QList<QRadioButton *> rbActions;
  QCheckBox *cbTerm;
  QLabel *laName;
  QLineEdit *edName;
  QCheckBox *cbWritelog;
  QCheckBox *cbLockScreen;
  QLabel *laIniPath;
  QLabel *lbIniPath;
  TKxButton *OKBtn;
  TKxButton *CancelBtn;
  int FActErr = 0;
  QString FIniPath;

 protected:
  void done(int Result) override;

 private:
  void ShowIniPath();
};
