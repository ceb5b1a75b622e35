#include "planer/ui/PlanerReports.h"

#include "platform/EventLog.h"
#include "ui/forms/ShowMessageDlg.h"

void TPlanerReporter::ReportEvent(int EventType, quint32 EventId, const QString &Text) {
  // The entry says what the box would say; the id only sorts the reports.
  Q_UNUSED(EventId)
  ::ReportEvent(BvEventSource, static_cast<unsigned short>(EventType), Text);
}

QString WholeMessage(const QString &Text) { return QLatin1Char('|') + Text; }

void TPlanerReporter::InfoBox(const QString &Text, int Delay) { InfoDialog(WholeMessage(Text), Delay); }

void TPlanerReporter::ErrorBox(const QString &Text) { ErrorDialog(WholeMessage(Text)); }

// Enter must not repeat a backup by accident: No is the default.
bool TPlanerReporter::Confirm(const QString &Text) {
  return ConfirmDialogAt(CenterOnMainForm, WholeMessage(Text), mbNo);
}
