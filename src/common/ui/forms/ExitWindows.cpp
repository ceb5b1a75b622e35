#include "ExitWindows.h"

#include "ShowMessageDlg.h"
#include "platform/Session.h"

namespace {
TExitWindowsHandler &exitHandler() {
  static TExitWindowsHandler h;
  return h;
}

// Hands the request to the session layer (logind). The reason code has no
// counterpart there and only travels to handlers installed by tests.
bool sessionExitWindows(unsigned flags, unsigned reason) {
  Q_UNUSED(reason);
  const bool force = flags & (ewxForce | ewxForceIfHung);
  if (flags & ewxReboot) return RequestPowerAction(paReboot, false, force);
  if (flags & (ewxShutdown | ewxPowerOff)) return RequestPowerAction(paPowerOff, false, force);
  return LogOffSession(force);
}
}  // namespace

void SetExitWindowsHandler(TExitWindowsHandler handler) { exitHandler() = std::move(handler); }

bool EnableShutdownPrivilege() { return true; }

bool ConfirmAndExitWindows(const QString &prompt, unsigned flags, unsigned reason) {
  if (!prompt.isEmpty() && !ConfirmDialog(prompt)) return false;
  if (!EnableShutdownPrivilege()) return false;
  if (exitHandler()) return exitHandler()(flags, reason);
  return sessionExitWindows(flags, reason);
}

bool ConfirmAndShutdown(const QString &prompt, bool reboot, unsigned reason) {
  return ConfirmAndExitWindows(prompt, (reboot ? ewxReboot : ewxShutdown) | ewxForce, reason);
}
