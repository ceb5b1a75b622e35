#pragma once
// Whether this run has a person at a screen or is a batch run (a scheduled
// task, a user manager's timer): asked of the display and of the login
// manager about this process's own session.
enum : int { LOGON_TYPE_UNKNOWN = 0, LOGON_TYPE_INTERACTIVE = 2, LOGON_TYPE_BATCH = 4 };

// The logon type of this run, decided by this process's own session only (never
// by another session of the same user):
//   batch when neither DISPLAY nor WAYLAND_DISPLAY is set;
//   else, when the login manager knows this process's session (the session of
//   its process id, else the kernel's session id of the process, else
//   XDG_SESSION_ID), interactive for a session of class "user" and batch for
//   any other class ("background", "greeter", ...);
//   else (no session found, or no login manager) interactive, as the display
//   says.
int GetLogonSessionType();
bool IsBatchSession();
