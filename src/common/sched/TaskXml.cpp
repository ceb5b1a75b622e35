/*
 * Writes a task definition as an XML document and reads one back. WriteTaskXml walks the
 * definition section by section through TWriter, and EncodeTaskFile turns the text into bytes;
 * DecodeTaskFileBytes and ReadTaskXml go the other way, with one TReader whose position in the
 * document the read functions share. They move it strictly forward, so each must use up the
 * element it was called for. Unknown elements inside a section are skipped, while broken XML and
 * unreadable numbers or truth values end in ETaskSchedError through fail. The name tables at the
 * top serve both directions.
 */
#include "TaskXml.h"

#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "TextDecode.h"

#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace {

// The document version by compatibility level (AT, XP, Vista, 7, 10).
const char *const kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4"};
// Must match the length of kVersions: it bounds the index on writing and the search on reading.
constexpr int kCompatibilityLevels = 5;
constexpr int kNewestCompatibility = kCompatibilityLevels - 1;

// These are element names of the document, not texts for the user, so they stay untranslated. A
// name's position is its bit in the mask, with Sunday and January as bit 0.
const char *const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr int kDaysInWeek = 7;
constexpr int kMonthsInYear = 12;
constexpr int kMaxDayOfMonth = 31;
constexpr int kNumberedWeeks = 4;
const QString kLast = QStringLiteral("Last");

// A position here is the value of LogonType itself, in both directions; reordering the names would
// give stored tasks another logon type.
const char *const kLogonTypes[] = {"None",  "Password",       "S4U", "InteractiveToken",
                                   "Group", "ServiceAccount", "InteractiveTokenOrPassword"};
constexpr int kLogonTypeCount = 7;
const char *const kInstancePolicies[] = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};
constexpr int kPolicyCount = 4;

// ---------------------------------------------------------------------------
// Writing

class TWriter {
 public:
  explicit TWriter(QString *Out) : W(Out) { W.setAutoFormatting(true); W.setAutoFormattingIndent(2); }
  QXmlStreamWriter W;

  void Text(const char *Name, const QString &Value) { W.writeTextElement(QLatin1String(Name), Value); }
  // Leaves the element out for an empty value, so that on reading the field keeps what it held
  // before.
  void TextIf(const char *Name, const QString &Value) {
    if (!Value.isEmpty()) Text(Name, Value);
  }
  void Bool(const char *Name, bool Value) { Text(Name, Value ? QStringLiteral("true") : QStringLiteral("false")); }
  void Int(const char *Name, qint64 Value) { Text(Name, QString::number(Value)); }
  void Start(const char *Name) { W.writeStartElement(QLatin1String(Name)); }
  void End() { W.writeEndElement(); }
  void Empty(const char *Name) { W.writeEmptyElement(QLatin1String(Name)); }
};

void writeBits(TWriter &X, const char *Group, quint32 Bits, const char *const *Names, int Count) {
  // The group element is written even when no bit is set. For days 0x22 it holds the empty
  // elements Monday and Friday.
  X.Start(Group);
  for (int i = 0; i < Count; ++i)
    if (Bits & (1u << i)) X.Empty(Names[i]);
  X.End();
}

void writeCalendarSchedule(TWriter &X, const TTaskTriggerData &T) {
  // writeTrigger calls this for the four calendar kinds alone, so the default branch can stand for
  // the last of them.
  switch (T.Kind) {
    case TASK_TRIGGER_DAILY:
      X.Start("ScheduleByDay");
      // An interval below 1 is raised to 1, since readCalendarSchedule refuses 0 as out of range.
      X.Int("DaysInterval", qMax(1, T.DaysInterval));
      X.End();
      break;
    case TASK_TRIGGER_WEEKLY:
      X.Start("ScheduleByWeek");
      X.Int("WeeksInterval", qMax(1, T.WeeksInterval));
      writeBits(X, "DaysOfWeek", T.DaysOfWeek, kDayNames, kDaysInWeek);
      X.End();
      break;
    case TASK_TRIGGER_MONTHLY:
      X.Start("ScheduleByMonth");
      X.Start("DaysOfMonth");
      // Day d sits in bit d - 1: day 15 is bit 14. The last day of the month has a bit of its own
      // and is written as a word, not as a number.
      for (int d = 1; d <= kMaxDayOfMonth; ++d)
        if (T.DaysOfMonth & (1u << (d - 1))) X.Int("Day", d);
      if (T.DaysOfMonth & kLastDayOfMonthBit) X.Text("Day", kLast);
      X.End();
      writeBits(X, "Months", T.MonthsOfYear, kMonthNames, kMonthsInYear);
      X.End();
      break;
    default:  // monthly on weekdays
      X.Start("ScheduleByMonthDayOfWeek");
      X.Start("Weeks");
      for (int w = 1; w <= kNumberedWeeks; ++w)
        if (T.WeeksOfMonth & (1u << (w - 1))) X.Int("Week", w);
      if (T.WeeksOfMonth & kLastWeekOfMonthBit) X.Text("Week", kLast);
      X.End();
      writeBits(X, "DaysOfWeek", T.DaysOfWeek, kDayNames, kDaysInWeek);
      writeBits(X, "Months", T.MonthsOfYear, kMonthNames, kMonthsInYear);
      X.End();
  }
}

const char *triggerElement(int Kind) {
  switch (Kind) {
    case TASK_TRIGGER_EVENT: return "EventTrigger";
    case TASK_TRIGGER_TIME: return "TimeTrigger";
    // The four calendar kinds share one element; the ScheduleBy element inside tells them apart
    // when the document is read.
    case TASK_TRIGGER_DAILY:
    case TASK_TRIGGER_WEEKLY:
    case TASK_TRIGGER_MONTHLY:
    case TASK_TRIGGER_MONTHLYDOW: return "CalendarTrigger";
    case TASK_TRIGGER_IDLE: return "IdleTrigger";
    case TASK_TRIGGER_REGISTRATION: return "RegistrationTrigger";
    case TASK_TRIGGER_BOOT: return "BootTrigger";
    case TASK_TRIGGER_LOGON: return "LogonTrigger";
    case TASK_TRIGGER_SESSION_STATE_CHANGE: return "SessionStateChangeTrigger";
    default: return nullptr;  // a custom trigger cannot be written
  }
}

void writeTrigger(TWriter &X, const TTaskTriggerData &T) {
  const char *element = triggerElement(T.Kind);
  if (!element) return;
  X.Start(element);
  if (!T.Id.isEmpty()) X.W.writeAttribute(QStringLiteral("id"), T.Id);
  // Without an interval the whole group is dropped, the duration and the stop flag with it.
  if (!T.RepetitionInterval.isEmpty()) {
    X.Start("Repetition");
    X.Text("Interval", T.RepetitionInterval);
    X.TextIf("Duration", T.RepetitionDuration);
    X.Bool("StopAtDurationEnd", T.StopAtDurationEnd);
    X.End();
  }
  X.TextIf("StartBoundary", T.StartBoundary);
  X.TextIf("EndBoundary", T.EndBoundary);
  X.TextIf("ExecutionTimeLimit", T.ExecutionTimeLimit);
  X.Bool("Enabled", T.Enabled);
  // Fields that do not belong to the kind are not written, even when they hold a value: a
  // RandomDelay on a logon trigger does not reach the document.
  switch (T.Kind) {
    case TASK_TRIGGER_TIME: X.TextIf("RandomDelay", T.RandomDelay); break;
    case TASK_TRIGGER_DAILY:
    case TASK_TRIGGER_WEEKLY:
    case TASK_TRIGGER_MONTHLY:
    case TASK_TRIGGER_MONTHLYDOW:
      X.TextIf("RandomDelay", T.RandomDelay);
      writeCalendarSchedule(X, T);
      break;
    case TASK_TRIGGER_EVENT:
      X.Text("Subscription", T.Subscription);
      X.TextIf("Delay", T.Delay);
      break;
    case TASK_TRIGGER_LOGON:
      X.TextIf("UserId", T.UserId);
      X.TextIf("Delay", T.Delay);
      break;
    case TASK_TRIGGER_SESSION_STATE_CHANGE:
      X.TextIf("UserId", T.UserId);
      X.TextIf("StateChange", T.StateChange);
      X.TextIf("Delay", T.Delay);
      break;
    case TASK_TRIGGER_BOOT:
    case TASK_TRIGGER_REGISTRATION: X.TextIf("Delay", T.Delay); break;
    default: break;
  }
  X.End();
}

void writeSettings(TWriter &X, const TTaskSettingsData &S) {
  X.Start("Settings");
  // The bound keeps a value from outside the table from reading past its end: 7 is written as
  // StopExisting.
  X.Text("MultipleInstancesPolicy", QLatin1String(kInstancePolicies[qBound(0, S.MultipleInstances, kPolicyCount - 1)]));
  X.Bool("DisallowStartIfOnBatteries", S.DisallowStartIfOnBatteries);
  X.Bool("StopIfGoingOnBatteries", S.StopIfGoingOnBatteries);
  X.Bool("AllowHardTerminate", S.AllowHardTerminate);
  X.Bool("StartWhenAvailable", S.StartWhenAvailable);
  X.Bool("RunOnlyIfNetworkAvailable", S.RunOnlyIfNetworkAvailable);
  X.Start("IdleSettings");
  X.TextIf("Duration", S.Idle.Duration);
  X.TextIf("WaitTimeout", S.Idle.WaitTimeout);
  X.Bool("StopOnIdleEnd", S.Idle.StopOnIdleEnd);
  X.Bool("RestartOnIdle", S.Idle.RestartOnIdle);
  X.End();
  X.Bool("AllowStartOnDemand", S.AllowDemandStart);
  X.Bool("Enabled", S.Enabled);
  X.Bool("Hidden", S.Hidden);
  X.Bool("RunOnlyIfIdle", S.RunOnlyIfIdle);
  X.Bool("WakeToRun", S.WakeToRun);
  // An empty limit means none, which the document says with a zero duration.
  X.Text("ExecutionTimeLimit", S.ExecutionTimeLimit.isEmpty() ? QStringLiteral("PT0S") : S.ExecutionTimeLimit);
  X.TextIf("DeleteExpiredTaskAfter", S.DeleteExpiredTaskAfter);
  // Kept in the range that readSettings accepts; a value outside it would make the document
  // unreadable.
  X.Int("Priority", qBound(0, S.Priority, kLowestTaskPriority));
  if (!S.RestartInterval.isEmpty()) {
    X.Start("RestartOnFailure");
    X.Text("Interval", S.RestartInterval);
    X.Int("Count", S.RestartCount);
    X.End();
  }
  X.End();
}

void writeAction(TWriter &X, const TTaskActionData &A) {
  const char *element = A.Kind == TASK_ACTION_COM_HANDLER   ? "ComHandler"
                        : A.Kind == TASK_ACTION_SEND_EMAIL   ? "SendEmail"
                        : A.Kind == TASK_ACTION_SHOW_MESSAGE ? "ShowMessage"
                                                             : "Exec";
  X.Start(element);
  if (!A.Id.isEmpty()) X.W.writeAttribute(QStringLiteral("id"), A.Id);
  // Details are carried for Exec alone; the other kinds keep just their element and id.
  if (A.Kind == TASK_ACTION_EXEC) {
    X.Text("Command", A.Path);
    X.TextIf("Arguments", A.Arguments);
    X.TextIf("WorkingDirectory", A.WorkingDirectory);
  }
  X.End();
}

// ---------------------------------------------------------------------------
// Reading

[[noreturn]] void fail(const QXmlStreamReader &R, const QString &What) {
  // The line is where the reader stands when the error is noticed, which for a bad value is the
  // end of its element. The function does not return, so Bool and Int need no result after calling
  // it.
  throw ETaskSchedError(SafeFormat(BvTrRes("The task definition is damaged (line %d): %s"), int(R.lineNumber()), What),
                        SCHED_E_MALFORMEDXML);
}

// A thin layer over the stream reader that raises on errors instead of leaving them to be polled.
// A callback given to Children must use up the current element with Text, Bool, Int, Bits,
// Children or Skip. If it returned without doing so, the loop would step into that element and
// take its children for siblings.
class TReader {
 public:
  explicit TReader(const QString &Xml) : R(Xml) {}
  QXmlStreamReader R;

  // Calls Child for every child element of the current one, until its end.
  void Children(const std::function<void(const QString &)> &Child) {
    while (R.readNextStartElement()) Child(R.name().toString());
    // The loop ends in the same way at the closing tag and at an error, so the two must be told
    // apart here.
    if (R.hasError()) fail(R, R.errorString());
  }
  QString Text() {
    // A child element inside the text is an error. Blanks around the text are dropped below, so
    // that comparisons with the tables work in indented documents.
    const QString text = R.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (R.hasError()) fail(R, R.errorString());
    return text.trimmed();
  }
  bool Bool() {
    const QString name = R.name().toString();
    const QString t = Text();
    if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
    fail(R, SafeFormat(BvTrRes("\"%s\" is no truth value in <%s>"), t, name));
  }
  // Both limits are included. An empty element fails as well, since it holds no number, and the
  // range is checked in 64 bits before callers narrow the value to int.
  qint64 Int(qint64 Min, qint64 Max) {
    const QString name = R.name().toString();
    const QString t = Text();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < Min || v > Max) fail(R, SafeFormat(BvTrRes("\"%s\" is no valid number in <%s>"), t, name));
    return v;
  }
  void Skip() { R.skipCurrentElement(); }
  // One of Names as an index, else -1.
  static int IndexOf(const QString &Name, const char *const *Names, int Count) {
    for (int i = 0; i < Count; ++i)
      if (Name == QLatin1String(Names[i])) return i;
    return -1;
  }
  quint32 Bits(const char *const *Names, int Count) {
    quint32 bits = 0;
    Children([&](const QString &n) {
      const int i = IndexOf(n, Names, Count);
      // A name given twice sets the same bit again, and an unknown one is passed over.
      if (i >= 0) bits |= 1u << i;
      Skip();
    });
    return bits;
  }
};

void readRepetition(TReader &X, TTaskTriggerData &T) {
  X.Children([&](const QString &n) {
    if (n == QLatin1String("Interval")) T.RepetitionInterval = X.Text();
    else if (n == QLatin1String("Duration")) T.RepetitionDuration = X.Text();
    else if (n == QLatin1String("StopAtDurationEnd")) T.StopAtDurationEnd = X.Bool();
    else X.Skip();
  });
}

// Days or weeks of a month: numbers 1..Max and "Last".
quint32 readNumbered(TReader &X, const char *Item, int Max, quint32 LastBit) {
  quint32 bits = 0;
  X.Children([&](const QString &n) {
    if (n != QLatin1String(Item)) return X.Skip();
    const QString t = X.Text();
    if (t == kLast) {
      bits |= LastBit;
      return;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    // The range check also guards the shift: 31 gives bit 30, while 0 would shift by -1.
    if (!ok || v < 1 || v > Max) fail(X.R, SafeFormat(BvTrRes("\"%s\" is no valid number in <%s>"), t, QLatin1String(Item)));
    bits |= 1u << (v - 1);
  });
  return bits;
}

constexpr qint64 kMaxInterval = 32767;

void readCalendarSchedule(TReader &X, const QString &Name, TTaskTriggerData &T) {
  // The element's name decides the kind, replacing the daily one that triggerKind gave; a name not
  // listed here counts as monthly on weekdays. The children are then read by name, whatever the
  // kind.
  if (Name == QLatin1String("ScheduleByDay")) T.Kind = TASK_TRIGGER_DAILY;
  else if (Name == QLatin1String("ScheduleByWeek")) T.Kind = TASK_TRIGGER_WEEKLY;
  else if (Name == QLatin1String("ScheduleByMonth")) T.Kind = TASK_TRIGGER_MONTHLY;
  else T.Kind = TASK_TRIGGER_MONTHLYDOW;
  X.Children([&](const QString &n) {
    if (n == QLatin1String("DaysInterval")) T.DaysInterval = int(X.Int(1, kMaxInterval));
    else if (n == QLatin1String("WeeksInterval")) T.WeeksInterval = int(X.Int(1, kMaxInterval));
    else if (n == QLatin1String("DaysOfWeek")) T.DaysOfWeek = X.Bits(kDayNames, kDaysInWeek);
    else if (n == QLatin1String("Months")) T.MonthsOfYear = X.Bits(kMonthNames, kMonthsInYear);
    else if (n == QLatin1String("DaysOfMonth")) T.DaysOfMonth = readNumbered(X, "Day", kMaxDayOfMonth, kLastDayOfMonthBit);
    else if (n == QLatin1String("Weeks")) T.WeeksOfMonth = readNumbered(X, "Week", kNumberedWeeks, kLastWeekOfMonthBit);
    else X.Skip();
  });
}

int triggerKind(const QString &Element) {
  if (Element == QLatin1String("TimeTrigger")) return TASK_TRIGGER_TIME;
  if (Element == QLatin1String("CalendarTrigger")) return TASK_TRIGGER_DAILY;  // refined by its schedule
  if (Element == QLatin1String("LogonTrigger")) return TASK_TRIGGER_LOGON;
  if (Element == QLatin1String("BootTrigger")) return TASK_TRIGGER_BOOT;
  if (Element == QLatin1String("EventTrigger")) return TASK_TRIGGER_EVENT;
  if (Element == QLatin1String("IdleTrigger")) return TASK_TRIGGER_IDLE;
  if (Element == QLatin1String("RegistrationTrigger")) return TASK_TRIGGER_REGISTRATION;
  if (Element == QLatin1String("SessionStateChangeTrigger")) return TASK_TRIGGER_SESSION_STATE_CHANGE;
  return -1;
}

void readTriggers(TReader &X, TTaskDefinition &D) {
  X.Children([&](const QString &element) {
    const int kind = triggerKind(element);
    if (kind < 0) return X.Skip();
    auto t = std::make_shared<TTaskTriggerData>();
    t->Kind = kind;
    // Attributes belong to the start tag and are gone once the reader moves on, so the id is read
    // before the children.
    t->Id = X.R.attributes().value(QLatin1String("id")).toString();
    // The schedule test below uses kind, fixed by the element's name, and not the trigger's own
    // Kind, which the schedule changes. A calendar trigger without a schedule stays a daily one.
    X.Children([&](const QString &n) {
      if (n == QLatin1String("Enabled")) t->Enabled = X.Bool();
      else if (n == QLatin1String("StartBoundary")) t->StartBoundary = X.Text();
      else if (n == QLatin1String("EndBoundary")) t->EndBoundary = X.Text();
      else if (n == QLatin1String("ExecutionTimeLimit")) t->ExecutionTimeLimit = X.Text();
      else if (n == QLatin1String("Repetition")) readRepetition(X, *t);
      else if (n == QLatin1String("Delay")) t->Delay = X.Text();
      else if (n == QLatin1String("RandomDelay")) t->RandomDelay = X.Text();
      else if (n == QLatin1String("UserId")) t->UserId = X.Text();
      else if (n == QLatin1String("Subscription")) t->Subscription = X.Text();
      else if (n == QLatin1String("StateChange")) t->StateChange = X.Text();
      else if (n.startsWith(QLatin1String("ScheduleBy")) && kind == TASK_TRIGGER_DAILY) readCalendarSchedule(X, n, *t);
      else X.Skip();
    });
    D.Triggers.append(t);
  });
}

void readPrincipals(TReader &X, TTaskDefinition &D) {
  bool first = true;
  X.Children([&](const QString &element) {
    // The definition holds one principal, so the first counts and further ones are skipped.
    if (element != QLatin1String("Principal") || !first) return X.Skip();
    first = false;
    TTaskPrincipalData &p = D.Principal;
    p.Id = X.R.attributes().value(QLatin1String("id")).toString();
    X.Children([&](const QString &n) {
      if (n == QLatin1String("UserId")) p.UserId = X.Text();
      else if (n == QLatin1String("GroupId")) p.GroupId = X.Text();
      else if (n == QLatin1String("DisplayName")) p.DisplayName = X.Text();
      else if (n == QLatin1String("RunLevel")) p.HighestRunLevel = X.Text() == QLatin1String("HighestAvailable");
      else if (n == QLatin1String("LogonType")) {
        // A logon type that is not in the table becomes TASK_LOGON_NONE instead of an error; a run
        // level other than HighestAvailable likewise sets HighestRunLevel to false.
        const int i = TReader::IndexOf(X.Text(), kLogonTypes, kLogonTypeCount);
        p.LogonType = i < 0 ? TASK_LOGON_NONE : i;
      } else X.Skip();
    });
  });
}

void readSettings(TReader &X, TTaskSettingsData &S) {
  // A document names only what differs from the schema's defaults.
  S.ExecutionTimeLimit = kDefaultExecutionTimeLimit;
  // The default limit is set before the loop, so an ExecutionTimeLimit element replaces it. This
  // is why writeSettings must write PT0S for no limit: a missing element would come back as the
  // default.
  X.Children([&](const QString &n) {
    if (n == QLatin1String("MultipleInstancesPolicy")) {
      // An unknown policy name falls back to parallel runs, while a bad truth value or number
      // further down rejects the whole document.
      const int i = TReader::IndexOf(X.Text(), kInstancePolicies, kPolicyCount);
      S.MultipleInstances = i < 0 ? TASK_INSTANCES_PARALLEL : i;
    } else if (n == QLatin1String("DisallowStartIfOnBatteries")) S.DisallowStartIfOnBatteries = X.Bool();
    else if (n == QLatin1String("StopIfGoingOnBatteries")) S.StopIfGoingOnBatteries = X.Bool();
    else if (n == QLatin1String("AllowHardTerminate")) S.AllowHardTerminate = X.Bool();
    else if (n == QLatin1String("StartWhenAvailable")) S.StartWhenAvailable = X.Bool();
    else if (n == QLatin1String("RunOnlyIfNetworkAvailable")) S.RunOnlyIfNetworkAvailable = X.Bool();
    else if (n == QLatin1String("AllowStartOnDemand")) S.AllowDemandStart = X.Bool();
    else if (n == QLatin1String("Enabled")) S.Enabled = X.Bool();
    else if (n == QLatin1String("Hidden")) S.Hidden = X.Bool();
    else if (n == QLatin1String("RunOnlyIfIdle")) S.RunOnlyIfIdle = X.Bool();
    else if (n == QLatin1String("WakeToRun")) S.WakeToRun = X.Bool();
    else if (n == QLatin1String("ExecutionTimeLimit")) S.ExecutionTimeLimit = X.Text();
    else if (n == QLatin1String("DeleteExpiredTaskAfter")) S.DeleteExpiredTaskAfter = X.Text();
    else if (n == QLatin1String("Priority")) S.Priority = int(X.Int(0, kLowestTaskPriority));
    else if (n == QLatin1String("RestartOnFailure")) {
      X.Children([&](const QString &r) {
        if (r == QLatin1String("Interval")) S.RestartInterval = X.Text();
        else if (r == QLatin1String("Count")) S.RestartCount = int(X.Int(0, kMaxInterval));
        else X.Skip();
      });
    } else if (n == QLatin1String("IdleSettings")) {
      X.Children([&](const QString &i) {
        if (i == QLatin1String("Duration")) S.Idle.Duration = X.Text();
        else if (i == QLatin1String("WaitTimeout")) S.Idle.WaitTimeout = X.Text();
        else if (i == QLatin1String("StopOnIdleEnd")) S.Idle.StopOnIdleEnd = X.Bool();
        else if (i == QLatin1String("RestartOnIdle")) S.Idle.RestartOnIdle = X.Bool();
        else X.Skip();
      });
    } else X.Skip();
  });
}

void readActions(TReader &X, TTaskDefinition &D) {
  X.Children([&](const QString &element) {
    auto a = std::make_shared<TTaskActionData>();
    if (element == QLatin1String("Exec")) a->Kind = TASK_ACTION_EXEC;
    else if (element == QLatin1String("ComHandler")) a->Kind = TASK_ACTION_COM_HANDLER;
    else if (element == QLatin1String("SendEmail")) a->Kind = TASK_ACTION_SEND_EMAIL;
    else if (element == QLatin1String("ShowMessage")) a->Kind = TASK_ACTION_SHOW_MESSAGE;
    else return X.Skip();
    a->Id = X.R.attributes().value(QLatin1String("id")).toString();
    X.Children([&](const QString &n) {
      // The kind is tested together with the name, so a Command inside another kind of action is
      // passed over.
      if (a->Kind == TASK_ACTION_EXEC && n == QLatin1String("Command")) a->Path = X.Text();
      else if (a->Kind == TASK_ACTION_EXEC && n == QLatin1String("Arguments")) a->Arguments = X.Text();
      else if (a->Kind == TASK_ACTION_EXEC && n == QLatin1String("WorkingDirectory")) a->WorkingDirectory = X.Text();
      else X.Skip();
    });
    D.Actions.append(a);
  });
}

void readRegistration(TReader &X, TTaskRegistrationData &G) {
  X.Children([&](const QString &n) {
    if (n == QLatin1String("Date")) G.Date = X.Text();
    else if (n == QLatin1String("Author")) G.Author = X.Text();
    else if (n == QLatin1String("Description")) G.Description = X.Text();
    else if (n == QLatin1String("Documentation")) G.Documentation = X.Text();
    else if (n == QLatin1String("URI")) G.Uri = X.Text();
    else if (n == QLatin1String("Version")) G.Version = X.Text();
    else if (n == QLatin1String("Source")) G.Source = X.Text();
    else X.Skip();
  });
}

}  // namespace

TTaskDefinition TTaskDefinition::Clone() const {
  // The member-wise copy still shares its triggers and actions with the original, because the
  // lists hold shared pointers. The loops put fresh objects in their place; without them an edit
  // of the copy would change the original too. The pointers must not be null.
  TTaskDefinition copy = *this;
  for (auto &t : copy.Triggers) t = std::make_shared<TTaskTriggerData>(*t);
  for (auto &a : copy.Actions) a = std::make_shared<TTaskActionData>(*a);
  return copy;
}

QString WriteTaskXml(const TTaskDefinition &D) {
  QString body;
  TWriter X(&body);
  X.Start("Task");
  // The version follows from the compatibility level, cut to the table: level 2 is written as 1.2.
  X.W.writeAttribute(QStringLiteral("version"),
                     QLatin1String(kVersions[qBound(0, D.Settings.Compatibility, kNewestCompatibility)]));
  // Called after the start of Task, so the declaration lands on that element and covers the ones
  // inside.
  X.W.writeDefaultNamespace(kTaskNamespace);
  const TTaskRegistrationData &g = D.Registration;
  X.Start("RegistrationInfo");
  X.TextIf("Date", g.Date);
  X.TextIf("Author", g.Author);
  X.TextIf("Version", g.Version);
  X.TextIf("Description", g.Description);
  X.TextIf("Documentation", g.Documentation);
  X.TextIf("URI", g.Uri);
  X.TextIf("Source", g.Source);
  X.End();
  X.Start("Triggers");
  for (const auto &t : D.Triggers) writeTrigger(X, *t);
  X.End();
  const TTaskPrincipalData &p = D.Principal;
  X.Start("Principals");
  X.Start("Principal");
  // The same fallback id is used for Context on Actions below; the two must stay equal, since
  // Context names the principal that the actions run under.
  X.W.writeAttribute(QStringLiteral("id"), p.Id.isEmpty() ? QStringLiteral("Author") : p.Id);
  X.TextIf("UserId", p.UserId);
  X.TextIf("GroupId", p.GroupId);
  X.TextIf("DisplayName", p.DisplayName);
  X.Text("LogonType", QLatin1String(kLogonTypes[qBound(0, p.LogonType, kLogonTypeCount - 1)]));
  X.Text("RunLevel", p.HighestRunLevel ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
  X.End();
  X.End();
  writeSettings(X, D.Settings);
  X.TextIf("Data", D.Data);
  X.Start("Actions");
  X.W.writeAttribute(QStringLiteral("Context"), p.Id.isEmpty() ? QStringLiteral("Author") : p.Id);
  for (const auto &a : D.Actions) writeAction(X, *a);
  X.End();
  X.End();
  X.W.writeEndDocument();
  // The declaration is put in front by hand and names UTF-16, the encoding that EncodeTaskFile
  // uses. Trimming takes off line breaks that the automatic formatting may leave around the root.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + body.trimmed() + u'\n';
}

QByteArray EncodeTaskFile(const TTaskDefinition &Definition) {
  // The encoder writes no byte order mark by default, so one is put in front of its bytes.
  QStringEncoder enc(QStringConverter::Utf16LE);
  return TextBomBytes(CpUtf16LE) + QByteArray(enc.encode(WriteTaskXml(Definition)));
}

TTaskDefinition ReadTaskXml(const QString &Xml) {
  TReader X(Xml);
  TTaskDefinition d;
  d.Settings.Compatibility = 2;  // a document without version is a Vista one
  // Broken XML and a document without a root both end up here; the reader's own message is
  // preferred when there is one.
  if (!X.R.readNextStartElement()) fail(X.R, X.R.hasError() ? X.R.errorString() : BvTrRes("the document is empty"));
  if (X.R.name() != QLatin1String("Task")) fail(X.R, SafeFormat(BvTrRes("<%s> is no task"), X.R.name().toString()));
  const QString version = X.R.attributes().value(QLatin1String("version")).toString();
  // The index of the version is the level: 1.3 gives 3. An unknown version leaves the 2 set above.
  for (int i = 0; i < kCompatibilityLevels; ++i)
    if (version == QLatin1String(kVersions[i])) d.Settings.Compatibility = i;
  bool haveSettings = false;
  // The sections may come in any order, and a missing one leaves its part of the definition at the
  // defaults.
  X.Children([&](const QString &n) {
    if (n == QLatin1String("RegistrationInfo")) readRegistration(X, d.Registration);
    else if (n == QLatin1String("Triggers")) readTriggers(X, d);
    else if (n == QLatin1String("Principals")) readPrincipals(X, d);
    else if (n == QLatin1String("Settings")) {
      const int compatibility = d.Settings.Compatibility;
      readSettings(X, d.Settings);
      d.Settings.Compatibility = compatibility;
      haveSettings = true;
    } else if (n == QLatin1String("Data")) d.Data = X.Text();
    else if (n == QLatin1String("Actions")) readActions(X, d);
    else X.Skip();
  });
  // Nothing but comments and blanks may follow the root.
  while (!X.R.atEnd()) {
    // Children stopped at the end of Task; reading on to the end of the document brings up errors
    // and stray content behind it.
    X.R.readNext();
    if (X.R.isStartElement() || (X.R.isCharacters() && !X.R.isWhitespace())) fail(X.R, BvTrRes("text after the task"));
  }
  if (X.R.hasError()) fail(X.R, X.R.errorString());
  // Otherwise readSettings has set this default. A document without Settings skips that call and
  // gets the same limit here, as an empty one would count as no limit.
  if (!haveSettings) d.Settings.ExecutionTimeLimit = kDefaultExecutionTimeLimit;
  return d;
}

QString DecodeTaskFileBytes(const QByteArray &Bytes) {
  // The call needs these two variables, but they are not looked at afterwards; the text alone is
  // returned.
  TIniEncoding encoding = TIniEncoding::Ansi;
  bool as1252 = false;
  return DecodeTextFileBytes(Bytes, encoding, as1252);
}

TTaskDefinition ReadTaskFileBytes(const QByteArray &Bytes) { return ReadTaskXml(DecodeTaskFileBytes(Bytes)); }
