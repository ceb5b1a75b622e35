#pragma once
// The reports of a schedule run as BvPlaner gives them: entries in the system
// log under the suite's event source, and the suite's message dialog (timed
// information boxes, error boxes, one yes/no question). In a run without a
// display the dialog answers by itself (see ShowMessageDlg.h), so an
// unattended run never waits for a person.
#include "planer/ScheduleRun.h"

// Text for the message dialog shown whole: the dialog takes what comes before
// a first "|" for its title, and schedule names and paths may hold one.
QString WholeMessage(const QString &Text);

class TPlanerReporter : public TScheduleReporter {
 public:
  // Writes the text under the source "Borvane" into the system log, or to
  // standard error when there is none (see ReportEvent of platform/EventLog.h).
  void ReportEvent(int EventType, quint32 EventId, const QString &Text) override;
  void InfoBox(const QString &Text, int Delay) override;
  void ErrorBox(const QString &Text) override;
  bool Confirm(const QString &Text) override;
};
