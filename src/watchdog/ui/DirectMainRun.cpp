// The main window and the monitoring run: starting and stopping, what the
// run reports every second, the notification-area icon with its menu and
// information box, and the requests of other programs.
#include "DirectMain.h"

#include "suite/BvUtils.h"
#include "ui/controls/ClkProgress.h"
#include "watchdog/ForceRequest.h"
#include "GnuGetText.h"
#include "InfoDlg.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/LogPane.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ShowHint.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StringUtils.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/TrayIcon.h"
#include "WatchdogIcons.h"
#include "ui/forms/WinUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// Together with the window this number names the icon, so the tray calls here have to pass the
// same one; with another, MoveToTray would not remove the icon it added before.
constexpr unsigned TrayId = 2;
// The countdown's sector: files wait for the backup, or none do.
const QColor kWaitingColor(220, 20, 60);
const QColor kIdleColor(0, 128, 0);

const char *IconOf(TTaskBarStatus Status) {
  switch (Status) {
    case tbsWait:
      return IconMicWait;
    case tbsRun:
      return IconMicRun;
    default:
      return IconMicOff;
  }
}

}  // namespace

// Call this once for a run: a second call would connect the lambdas again, and a log line would
// appear twice. The window is the context of the connections, so they end with it.
void TfrmBvWatchdog::ConnectRun() {
  TMonitorRun *run = FRun.get();
  connect(run, &TMonitorRun::LogLine, this, [this](const QString &Text) { AppendLogLine(mmLog, Text); });
  connect(run, &TMonitorRun::MonitoringChanged, this, &TfrmBvWatchdog::MonitoringChanged);
  connect(run, &TMonitorRun::StatusChanged, this, &TfrmBvWatchdog::StatusChanged);
  connect(run, &TMonitorRun::Ticked, this, &TfrmBvWatchdog::Ticked);
  connect(run, &TMonitorRun::TrayTipChanged, this,
          [this](const QString &Tip) { SetTrayTip(this, TrayId, Tip, false); });
  connect(run, &TMonitorRun::CountdownReset, this, [this] { cpWait->Reset(); });
  connect(run, &TMonitorRun::TasksChanged, this, &TfrmBvWatchdog::RefreshDirList);
  connect(run, &TMonitorRun::UnavailableWarning, this,
          [this](const QString &Message) { ShowHintWindow(CenterOnMainForm, htWarning, windowTitle(), Message, 0); });
  connect(run, &TMonitorRun::SettingsMustBeWritten, this, [this] { WriteSettings(); });
}

// ---------------------------------------------------------------------------
// Starting and stopping

bool TfrmBvWatchdog::StartMonitoring() {
  FRun->SetBuInterval(IntervalFromControls());
  FRun->SetWriteLog(cbWriteLog->isChecked());
  QString reason;
  const bool ok = FRun->StartMonitoring(&reason);
  RefreshDirList();
  // The window shows what the run is, whatever happened on the way: a start
  // that failed half-way was rolled back by the run.
  MonitoringChanged(FRun->Monitoring());
  // The run may fail without giving a reason; that is reported as having no directory to monitor.
  // The box comes after the window has been brought up to date, so the user sees the outcome
  // behind it.
  if (!ok) {
    if (reason.isEmpty()) reason = BvTr("Please specify at least one directory to be monitored!");
    ErrorDialog(reason);
    return false;
  }
  return true;
}

void TfrmBvWatchdog::StopMonitoring() {
  FRun->StopMonitoring();
  MonitoringChanged(FRun->Monitoring());
}

// Brings the controls in line with the run. It is reached from the run's signal, from
// StartMonitoring and StopMonitoring and after the editor closes, so it can come twice for the
// same state; it sets states outright and must not toggle anything.
void TfrmBvWatchdog::MonitoringChanged(bool On) {
  bbStop->setEnabled(On);
  bbRemove->setEnabled(!On);
  bbAdd->setEnabled(!On);
  cbInterval->setEnabled(!On);
  const bool intervalOn = !On && cbInterval->isChecked();
  edInterval->setEnabled(intervalOn);
  udInterval->setEnabled(intervalOn);
  cbIntUnit->setEnabled(intervalOn);
  laNotScheduled->setVisible(!On);
  if (On) {
    // Only empty labels are filled. A call in the middle of a run then leaves the texts of the
    // last tick alone, and the clear() in the other branch makes the next start fill them anew.
    if (laFiles->text().isEmpty()) laFiles->setText(TMonitorRun::CountText(FRun->FileCount()));
    if (laCount->text().isEmpty()) laCount->setText(FRun->CountdownText());
    bbStart->setToolTip(BvTr("Start immediate backup"));
    bbStart->setAccessibleName(BvTr("Start immediate backup"));
    pmiStartStop->setText(BvTr("Stop monitoring"));
    pmiStartStop->setEnabled(true);
    cpWait->SetInterval(FRun->BuInterval());
    cpWait->SetStatus(psNudge);
    ShowCountdownColors(FRun->FileCount() > 0);
    cpWait->setVisible(FRun->BuInterval() > 0);
  } else {
    laFiles->clear();
    laCount->clear();
    sbViewFiles->hide();
    bbStart->setToolTip(BvTr("Start monitoring the selected directories"));
    bbStart->setAccessibleName(BvTr("Start monitoring the selected directories"));
    pmiStartStop->setText(BvTr("Start monitoring"));
    pmiStartImm->setEnabled(false);
    cpWait->SetStatus(psOff);
    cpWait->hide();
    cpWait->SetPosition(0);
    SetTrayIconEx(this, TrayId, WatchdogIcon(QLatin1String(IconMicOff)), ProgVersName, false);
    if (lbDirs->count() > 0 && lbDirs->currentRow() < 0) lbDirs->setCurrentRow(0);
  }
  RefreshDirList();
  // ShowTask has to come last. bbRemove was enabled above for the stopped state without asking for
  // a selection; with an empty list ShowTask clears the view and disables it again.
  ShowTask(SelectedTask());
}

// While monitoring runs, this method decides whether Start is available: files must be waiting.
// UpdateStartState returns early during a run, so the RefreshDirList at the end does not undo it.
void TfrmBvWatchdog::Ticked(const QString &CountText, const QString &Countdown) {
  const bool waiting = FRun->FileCount() > 0;
  ShowCountdownColors(waiting);
  pmiStartImm->setEnabled(waiting);
  bbStart->setEnabled(waiting);
  laFiles->setText(CountText);
  sbViewFiles->setVisible(waiting);
  laCount->setText(Countdown);
  ShowInfoStatus(BvTr("Next backup: ") + Countdown, CountText + QLatin1Char(' ') + BvTr("recognized as changed"));
  // The position is the interval less TimeCount: with 600 and 590 it is 10, and it grows as
  // TimeCount falls. isVisible is also false while the whole window is hidden, so the clock is
  // left alone in the background.
  if (cpWait->isVisible()) cpWait->SetPosition(FRun->BuInterval() - FRun->TimeCount());
  RefreshDirList();
}

void TfrmBvWatchdog::ShowCountdownColors(bool Waiting) {
  // The face in the look's field colour, also after a change of look; the
  // sector red while files wait, else green.
  cpWait->SetBackColor(QColor());
  cpWait->SetForeColor(Waiting ? kWaitingColor : kIdleColor);
}

void TfrmBvWatchdog::StatusChanged(TTaskBarStatus Status) {
  SetTrayIcon(this, TrayId, WatchdogIcon(QLatin1String(IconOf(Status))), false);
}

// ---------------------------------------------------------------------------
// Buttons and menu items

void TfrmBvWatchdog::StartClicked() {
  if (FRun->Monitoring()) {
    FRun->SetInstantBackup(true);
    // The button stays off until the next Ticked finds files waiting, which keeps a second click
    // from repeating the request.
    bbStart->setEnabled(false);
    return;
  }
  if (!StartMonitoring()) return;
  ShowTask(SelectedTask());
  if (cbSysTray->isChecked()) {
    // close() delivers the close event before it returns, so GoStandby has to be set first.
    // QuitClicked and QuitMonitoring keep the same order.
    GoStandby = true;
    close();
  }
}

void TfrmBvWatchdog::QuitClicked() {
  GoStandby = cbSysTray->isChecked();
  if (GoStandby && !TrayAvailable()) {
    // Hidden without a notification area the program could not be reached
    // again: it ends, once the user knows why it cannot stay.
    GoStandby = false;
    if (!ConfirmDialogAt(GetControlTopLeft(bbQuit),
                         BvTr("This desktop has no notification area, so BvWatchdog cannot keep running in "
                              "the background.") +
                             QStringLiteral("\r\n") + BvTr("Stop monitoring and quit?")))
      return;
  }
  // Going to the background keeps the monitoring alive. It is stopped for a real end, including
  // the case above where the user agreed to quit; if the user declined, the method has returned
  // and monitoring goes on.
  if (!GoStandby) StopMonitoring();
  close();
}

void TfrmBvWatchdog::StartStopClicked() {
  if (FRun->Monitoring())
    StopMonitoring();
  else
    StartMonitoring();
  SetTrayIcon(this, TrayId, WatchdogIcon(QLatin1String(IconOf(FRun->TbStatus()))), false);
}

// Unlike QuitClicked this does not look at cbSysTray: GoStandby is cleared, so the window is not
// closed into the background.
void TfrmBvWatchdog::QuitMonitoring() {
  StopMonitoring();
  GoStandby = false;
  close();
}

void TfrmBvWatchdog::ShowChangedFiles() {
  ChangedFiles->Clear();
  ChangedFiles->AddList(FRun->GetChangedFiles(true));
  ChangedFiles->ShowList(GetControlBottomLeft(sbViewFiles, QPoint(0, 2)));
}

void TfrmBvWatchdog::ForceRequested(int Request) {
  switch (Request) {
    case frForce:
      FRun->SetInstantBackup(true);
      break;
    case frClear:
      FRun->SetInstantBackup(false);
      break;
    case frShow:
      ShowWindowToFront();
      break;
    default:
      break;
  }
}

void TfrmBvWatchdog::ShowWindowToFront() {
  // show() alone leaves a minimised window minimised, so it is restored first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// ---------------------------------------------------------------------------
// The notification area

bool TfrmBvWatchdog::HasTrayIcon() const { return FindTrayIcon(this, TrayId) != nullptr; }

void TfrmBvWatchdog::MoveToTray() {
  DeleteTrayIcon(this, TrayId);
  const QString title = WNotes ? ProgVersName : QString();
  const QString text =
      WNotes ? BvTr("monitors selected directories and backs up changed files automatically!") : QString();
  const bool added = AddTrayIcon(
      this, TrayId, [this](TTrayClick Click, const QPoint &Pos) { TrayClicked(Click, Pos); },
      WatchdogIcon(QLatin1String(IconOf(FRun->TbStatus()))), title, text, ProgVersName, false);
  if (added) {
    // The window is hidden only once its icon is there and has its menu, since these are then the
    // way back to it.
    SetTrayMenu(this, TrayId, pmTaskbar);
    hide();
    return;
  }
  // Without a notification area a hidden window could never be reached
  // again: it stays, minimised.
  if (isVisible()) {
    showMinimized();
  } else {
    show();
  }
}

void TfrmBvWatchdog::TrayClicked(int Click, const QPoint &Pos) {
  if (Click == tcRight) {
    pmTaskbar->popup(Pos);
    return;
  }
  if (isVisible()) {
    ShowWindowToFront();
    return;
  }
  // ShowInfoBox waits for the answer to its box while clicks on the icon still arrive; a further
  // click brings the open box forward instead of opening another.
  if (TShowInfoDialog *box = ActiveInfoDialog()) {
    box->raise();
    box->activateWindow();
    return;
  }
  ShowInfoBox();
}

void TfrmBvWatchdog::ShowInfoBox() {
  QStringList lines;
  lines << BvTr("Directories to be monitored");
  int watched = 0;
  for (int i = 0; i < FRun->TaskCount(); ++i) {
    const TMonTask &task = *FRun->Task(i);
    if (task.MonStatus != mtEnabled || !task.DirWatch) continue;
    // The number is the position in the task list, not a count of the lines: if the first task is
    // off and the second watched, the box begins with number 2.
    lines << OrdinalText(i + 1) + BvTr("Directory") + QStringLiteral(": ") + task.Dir;
    ++watched;
  }
  if (watched == 0) lines << BvTr("The monitoring is not active!");

  // The box's bottom-right corner, away from the panel.
  QScreen *screen = ScreenNearestTo(GetCursorPosition());
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QPoint corner;
  switch (GetTaskbarPos().Edge) {
    case tbeTop:
      corner = work.topRight() + QPoint(-50, 50);
      break;
    case tbeLeft:
      corner = work.bottomLeft() + QPoint(50, -50);
      break;
    default:
      // Panels at the right and at the bottom share this case. Without a screen the area is 1024
      // by 768, its bottomRight() is (1023, 767) because QRect counts the last pixel, and the
      // corner becomes (973, 717).
      corner = work.bottomRight() + QPoint(-50, -50);
      break;
  }
  const int r = ShowInfoDialog(ProgVersName, lines.join(QStringLiteral("\r\n")), BvTr("Edit monitoring"), corner, true,
                               true, true, [this](QStringList &List) { List = FRun->GetChangedFiles(false); });
  if (r == mrCancel) return;
  // A request for a backup does not end the method: the window comes to the front for this answer
  // too. mrCancel has returned above and leaves it hidden.
  if (r == mrStartBackup) FRun->SetInstantBackup(true);
  ShowWindowToFront();
}
