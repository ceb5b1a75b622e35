#pragma once
// A reporter for the planner's tests: collects the reports of a run and
// answers its questions from a queue (no when the queue is empty).
#include "planer/ScheduleRun.h"

#include <QList>
#include <QString>
#include <QStringList>

// Collects the reports of a run and answers its questions.
class TRecorder : public TScheduleReporter {
 public:
  struct Entry {
    QString Kind;  // "event", "info", "error", "confirm"
    int Type = 0;
    quint32 Id = 0;
    QString Text;
    int Delay = 0;
  };
  QList<Entry> Log;
  QList<bool> Answers;

  void ReportEvent(int EventType, quint32 EventId, const QString &Text) override {
    Log << Entry{QStringLiteral("event"), EventType, EventId, Text, 0};
  }
  void InfoBox(const QString &Text, int Delay) override { Log << Entry{QStringLiteral("info"), 0, 0, Text, Delay}; }
  void ErrorBox(const QString &Text) override { Log << Entry{QStringLiteral("error"), 0, 0, Text, 0}; }
  bool Confirm(const QString &Text) override {
    Log << Entry{QStringLiteral("confirm"), 0, 0, Text, 0};
    return !Answers.isEmpty() && Answers.takeFirst();
  }

  // "info", "error", or "event:0x40000017" per entry, joined by ",".
  QString Kinds() const {
    QStringList k;
    for (const Entry &e : Log)
      k << (e.Kind == QLatin1String("event") ? QStringLiteral("event:0x%1").arg(e.Id, 8, 16, QLatin1Char('0'))
                                             : e.Kind);
    return k.join(QLatin1Char(','));
  }
};
