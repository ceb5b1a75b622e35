#include "BvApplication.h"

#include "Exceptions.h"
#include "MessageHooks.h"
#include "ProgramIdentity.h"
#include "ShowMessageDlg.h"
#include "platform/Display.h"
#include "platform/Session.h"
#include "platform/StopSignals.h"
#include "suite/RunStop.h"
#include "ui/controls/FocusMark.h"

#include <cstdio>
#include <exception>

namespace {

bool sayStopped() {
  const QByteArray line = (PrgName + QStringLiteral(": ") + StoppedRunText()).toLocal8Bit() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
  return true;
}

}  // namespace

bool StoppedAtStart() { return StopRequested() && sayStopped(); }

bool StoppedBeforeWindow(bool KeepTerm) { return ReleaseStopSignalsUnlessStopped(KeepTerm) && sayStopped(); }

int RunSuiteProgram(int argc, char **argv, const std::function<void(QApplication &)> &Run) {
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  InitProgramIdentity();
  // Asked once the application exists: the answer comes over the session bus.
  ScreenReaderActive = IsScreenReaderActive();
  InstallStyleErrorDialog();
  // Main windows as well as dialogs show where the keyboard is in an empty list.
  ShowFocusMarksInEveryWindow(true);
  try {
    Run(app);
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(PrgName), qPrintable(ExceptionMessage(e)));
  }
  return 0;
}
