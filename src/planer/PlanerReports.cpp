/*
 * Passes the reports of a run on to the event log and to the message dialogs, whose texts all go
 * through WholeMessage first.
 */
#include "PlanerReports.h"

#include "platform/PlanerUtils.h"
#include "ui/forms/ShowMessageDlg.h"

// The leading :: selects the free function; without it the name would resolve to this method.
void TPlanerReporter::ReportEvent(int EventType, quint32 EventId, const QStringList &Strings) {
  ::ReportEvent(BvEventSource, static_cast<unsigned short>(EventType), PlanerEvent::Category, EventId, Strings);
}

QString WholeMessage(const QString &Text) { return QLatin1Char('|') + Text; }

void TPlanerReporter::InfoBox(const QString &Text, int Delay) { InfoDialog(WholeMessage(Text), Delay); }

void TPlanerReporter::ErrorBox(const QString &Text) { ErrorDialog(WholeMessage(Text)); }

bool TPlanerReporter::Confirm(const QString &Text) { return ConfirmDialog(WholeMessage(Text)); }
