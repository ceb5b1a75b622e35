#include "PlanerReports.h"

#include "platform/PlanerUtils.h"
#include "ui/forms/ShowMessageDlg.h"

void TPlanerReporter::ReportEvent(int EventType, quint32 EventId, const QStringList &Strings) {
  ::ReportEvent(BvEventSource, static_cast<unsigned short>(EventType), PlanerEvent::Category, EventId, Strings);
}

void TPlanerReporter::InfoBox(const QString &Text, int Delay) { InfoDialog(Text, Delay); }

void TPlanerReporter::ErrorBox(const QString &Text) { ErrorDialog(Text); }

bool TPlanerReporter::Confirm(const QString &Text) { return ConfirmDialog(Text); }
