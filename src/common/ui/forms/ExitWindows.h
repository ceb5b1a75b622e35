#pragma once
// Ending the session from a form: log off, shut down or restart, after the
// user confirmed it in the suite's message dialog. Tests install a handler of
// their own, so that nothing ever ends the machine's session.
#include <QString>

#include <functional>

// What ending the session does (the flag values of the suite's callers).
enum TExitWindowsFlags : unsigned {
  ewxLogOff = 0x00,
  ewxShutdown = 0x01,
  ewxReboot = 0x02,
  ewxForce = 0x04,
  ewxPowerOff = 0x08,
  ewxForceIfHung = 0x10,
};

// Carries out a log-off, shut-down or restart. The default goes to the session
// layer; tests install their own so that nothing ever ends the machine's session.
using TExitWindowsHandler = std::function<bool(unsigned flags, unsigned reason)>;
void SetExitWindowsHandler(TExitWindowsHandler handler);  // empty: the default

// There is no process privilege to enable on this platform: whether the session
// may be ended is decided by the session manager when it is asked. Always true.
bool EnableShutdownPrivilege();
// With a prompt, asks (Yes/No, the suite's message dialog); No gives false. Then
// ends the session as flags say; the result is whether that was accepted.
bool ConfirmAndExitWindows(const QString &prompt, unsigned flags, unsigned reason = 0);
// The same question, then shuts the computer down (or restarts it with reboot)
// at once, programs being closed without asking them.
bool ConfirmAndShutdown(const QString &prompt, bool reboot, unsigned reason = 0);
