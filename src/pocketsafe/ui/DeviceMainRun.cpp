// The main window's backup run: started by the user, with the window kept
// alive and the controls that would change the device or the choices
// switched off meanwhile.
#include "DeviceMain.h"

#include "BuConsts.h"
#include "GnuGetText.h"
#include "pocketsafe/DeviceBackupRun.h"
#include "StringUtils.h"
#include "pocketsafe/PocketsafeCommandLine.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NewProgressBar.h"
#include "ui/forms/ShowMessageDlg.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace pocketsafe {

namespace {
constexpr int ProgressSteps = 1000;

// The log says it too, but a person who looks away from it is told.
void ShowDeviceGone(const TDeviceBackupRun &Run) {
  if (Run.DeviceGone()) ErrorDialog(Run.DeviceGoneText());
}
}  // namespace

bool TMainForm::Running() const { return Session().Run().Running(); }

void TMainForm::CancelRun() { Session().Run().Cancel(); }

void TMainForm::ConnectSession() {
  TDeviceSession *s = FSession.get();
  // Lines that come in a burst (a batch of copies put in place) go into the
  // log in one edit, when the window next gets its turn: laying the log out
  // once per line would cost more than the copies.
  auto pending = std::make_shared<QStringList>();
  const auto flush = [this, pending] {
    if (pending->isEmpty()) return;
    meProgress->appendPlainText(pending->join(u'\n'));
    pending->clear();
  };
  connect(s, &TDeviceSession::LineAdded, this, [this, pending, flush](const QString &Line) {
    if (pending->isEmpty()) QTimer::singleShot(0, this, flush);
    *pending += Line;
  });
  connect(s, &TDeviceSession::LastLineReplaced, this, [this, flush](const QString &Line) {
    flush();
    QTextCursor c(meProgress->document()->lastBlock());
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(Line);
  });
  connect(s, &TDeviceSession::LogCleared, this, [this, pending] {
    pending->clear();
    meProgress->clear();
  });
  TDeviceBackupRun &run = s->Run();
  connect(&run, &TDeviceBackupRun::Started, this, [this] { RunStateChanged(true); });
  connect(&run, &TDeviceBackupRun::Finished, this, [this] { RunStateChanged(false); });
  connect(&run, &TDeviceBackupRun::CurrentFolder, edLastDir, &QLineEdit::setText);
  connect(&run, &TDeviceBackupRun::FileCountChanged, edFileCount, &QLineEdit::setText);
  connect(&run, &TDeviceBackupRun::Progress, this, [this](qint64 Done, qint64 Total) { ShowFileProgress(Done, Total); });
}

void TMainForm::StartClicked() {
  if (Running()) {
    Session().Run().Cancel();
    return;
  }
  Session().ClearLog();
  RunSelectedFolders();
}

void TMainForm::RunSelectedFolders() {
  ReadTimeSlotControls();
  Session().Run().SetOptions(OptionsFromControls());
  Session().Run().RunSelectedFolders(SelectedFolders());
  if (FCloseAfterRun) {
    close();
    return;
  }
  ShowDeviceGone(Session().Run());
}

bool TMainForm::RunForcedTask() {
  // The window shows the run's log and progress, and can pause or cancel it.
  const std::function<void()> run = std::move(ForcedRun);
  ForcedRun = nullptr;
  run();
  if (FCloseAfterRun) {
    close();
    return false;
  }
  ShowDeviceGone(Session().Run());
  return true;
}

void TMainForm::RunStateChanged(bool Running) {
  if (Running) {
    FDisabledForRun.clear();
    for (QWidget *w : std::initializer_list<QWidget *>{lbDevices, bbRefresh, tvObjects, edDestDir, bbPhDir, bbDestDir,
                                                       paFileProc, gbTimeSlot, gbFilter, rgOverwrite, bbReset, bbOpen,
                                                       bbSave, bbSaveAs, bbShortcut})
      if (w->isEnabled()) {
        FDisabledForRun += w;
        w->setEnabled(false);
      }
    bbStart->setText(BvTr("&Stop backup"));
    bbStart->setToolTip(BvTr("Stop the backup after the file being copied"));
    bbStart->SetImageIndex(iiCancel);
    edLastDir->clear();
    edFileCount->clear();
    pbFile->Reset();
    pbFile->show();
    return;
  }
  for (QWidget *w : FDisabledForRun) w->setEnabled(true);
  FDisabledForRun.clear();
  bbStart->setText(BvTr("&Start backup"));
  bbStart->setToolTip(BvTr("Copy the selected directories"));
  bbStart->SetImageIndex(iiRun);
  pbFile->Stop();
  pbFile->hide();
}

void TMainForm::ShowFileProgress(qint64 Done, qint64 Total) {
  if (Total <= 0) {
    // A size the device did not tell: the bar only shows that data moves.
    if (pbFile->Style() != npsReverse) {
      pbFile->SetStyle(npsReverse);
      pbFile->Start();
    }
    return;
  }
  if (pbFile->Style() != npsNormal) {
    pbFile->Stop();
    pbFile->SetStyle(npsNormal);
  }
  pbFile->SetMax(ProgressSteps);
  pbFile->SetPosition(int(std::min<qint64>(Done, Total) * ProgressSteps / Total));
}

}  // namespace pocketsafe
