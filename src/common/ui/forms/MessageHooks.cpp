/*
 * Assigns lambdas that open message dialogs to the hooks of other units; nothing shows until such
 * a unit calls its hook.
 */
#include "MessageHooks.h"

#include "ShowMessageDlg.h"
#include "suite/TaskLogs.h"
#include "ui/look/StyleUtils.h"

#include <QCursor>

void InstallVolumePathDialogs() {
  VolumePathUi().AskRetry = [](const QString &Text) { return ConfirmRetryDialog(Text); };
  VolumePathUi().ShowError = [](const QString &Text) { ErrorDialogAt(QCursor::pos(), Text); };
}

void InstallStyleErrorDialog() {
  SetStyleErrorHandler([](const QString &Text) { ErrorDialog(Text); });
}
