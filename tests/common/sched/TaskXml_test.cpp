// Task files: the Task Scheduler's XML, in its element order, UTF-16LE with a
// byte-order mark; golden files that xmllint accepts; documents of other
// encodings read whatever their declaration says; damaged ones refused clearly.
#include "sched/TaskXml.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Builds one task definition in memory, encodes it and compares the bytes with a stored golden
// file, then reads the encoded form back and compares again. Further tests feed the reader
// hand-made documents in several encodings, and broken ones that must end in an exception. The
// definition is built anew for each use, so the writing and the reading test share no state except
// the golden file on disk.
QString dataFile(const char *Name) { return QStringLiteral(BV_TEST_DATA_DIR "/") + QLatin1String(Name); }

// The definition the golden file holds: one of each trigger kind the suite writes.
TTaskDefinition goldenDefinition() {
  // A change to any value below changes the encoded bytes, so the golden file has to change with
  // it.
  TTaskDefinition d;
  d.Registration.Date = QStringLiteral("2024-03-01T06:30:00");
  d.Registration.Author = QStringLiteral("alice");
  d.Registration.Description = QStringLiteral("This task was created by Borvane");
  auto daily = std::make_shared<TTaskTriggerData>();
  daily->Kind = TASK_TRIGGER_DAILY;
  daily->StartBoundary = QStringLiteral("2024-03-01T06:30:00");
  daily->DaysInterval = 2;
  daily->RepetitionInterval = QStringLiteral("PT1H");
  daily->RepetitionDuration = QStringLiteral("PT8H");
  daily->RandomDelay = QStringLiteral("PT30S");
  auto weekly = std::make_shared<TTaskTriggerData>();
  weekly->Kind = TASK_TRIGGER_WEEKLY;
  weekly->StartBoundary = QStringLiteral("2024-03-01T07:00:00+01:00");
  weekly->EndBoundary = QStringLiteral("2025-03-01T07:00:00+01:00");
  weekly->WeeksInterval = 2;
  // Days are bits starting with Sunday as 1, so 2 | 32 is Monday and Friday.
  weekly->DaysOfWeek = 2 | 32;
  auto monthly = std::make_shared<TTaskTriggerData>();
  monthly->Kind = TASK_TRIGGER_MONTHLY;
  monthly->StartBoundary = QStringLiteral("2024-03-01T08:00:00");
  // Day n is bit n - 1: bit 0 is the 1st and bit 14 the 15th. The last day of the month has a bit
  // of its own.
  monthly->DaysOfMonth = 1 | (1u << 14) | kLastDayOfMonthBit;
  monthly->MonthsOfYear = kAllMonths;
  monthly->ExecutionTimeLimit = QStringLiteral("PT2H");
  auto dow = std::make_shared<TTaskTriggerData>();
  dow->Kind = TASK_TRIGGER_MONTHLYDOW;
  dow->StartBoundary = QStringLiteral("2024-03-01T09:00:00");
  dow->WeeksOfMonth = 1 | kLastWeekOfMonthBit;
  dow->DaysOfWeek = 32;
  // Months count from January as 1, so 1 | 64 is January and July.
  dow->MonthsOfYear = 1 | 64;
  // The one trigger switched off, so that a false value has to survive writing and reading.
  dow->Enabled = false;
  auto once = std::make_shared<TTaskTriggerData>();
  once->Kind = TASK_TRIGGER_TIME;
  once->StartBoundary = QStringLiteral("2024-04-01T10:00:00");
  auto logon = std::make_shared<TTaskTriggerData>();
  logon->Kind = TASK_TRIGGER_LOGON;
  logon->UserId = QStringLiteral("alice");
  logon->Delay = QStringLiteral("PT1M");
  auto resume = std::make_shared<TTaskTriggerData>();
  resume->Kind = TASK_TRIGGER_EVENT;
  // The query is XML held as text inside an XML element, with quotes and angle brackets that must
  // come back as text and not as elements.
  resume->Subscription = QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name='Microsoft-Windows-"
      "Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>");
  // The order matters: the reading test finds the monthly trigger at index 2 and the one by
  // weekday at index 3.
  d.Triggers << daily << weekly << monthly << dow << once << logon << resume;
  d.Principal.UserId = QStringLiteral("host\\alice");
  d.Principal.LogonType = TASK_LOGON_INTERACTIVE_TOKEN;
  d.Settings.StartWhenAvailable = true;
  d.Settings.MultipleInstances = TASK_INSTANCES_QUEUE;
  // Letters outside ASCII show whether the encoding is kept.
  d.Data = QStringLiteral("Schedule-Wöchentlich, groß");
  auto exec = std::make_shared<TTaskActionData>();
  exec->Path = QStringLiteral("/opt/borvane/BvPlaner");
  exec->Arguments = QStringLiteral("\"Wöchentlich, groß\" /prompt:delay /wait:3 \"/ini:/home/alice/my settings.ini\"");
  exec->WorkingDirectory = QStringLiteral("/home/alice");
  d.Actions << exec;
  return d;
}

void expectXmllintAccepts(const QString &File) {
  // The skip leaves only this helper; the calling test runs on to its next line.
  if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) GTEST_SKIP() << "xmllint is not installed";
  const bvtest::RunResult r = bvtest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), File});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST(TaskXml, WritesTheGoldenFileThatXmllintAccepts) {
  const QByteArray written = EncodeTaskFile(goldenDefinition());
  ASSERT_TRUE(written.startsWith("\xFF\xFE"));
  // A missing golden file is written for review and the test fails.
  if (!QFile::exists(dataFile("golden-task.xml"))) {
    bvtest::writeFile(dataFile("golden-task.xml"), written);
    FAIL() << "golden-task.xml written: review it";
  }
  const QByteArray golden = bvtest::readFile(dataFile("golden-task.xml"));
  // Both sides are compared as text first, without the two bytes of the byte-order mark, so that a
  // difference can be read in the failure output. The comparison of the raw bytes follows.
  QStringDecoder dec(QStringConverter::Utf16LE);
  EXPECT_EQ(QString(dec.decode(written.mid(2))), QString(QStringDecoder(QStringConverter::Utf16LE).decode(golden.mid(2))));
  EXPECT_EQ(written, golden);
  expectXmllintAccepts(dataFile("golden-task.xml"));
  const QString file = bvtest::newTempDir() + QStringLiteral("/t.xml");
  bvtest::writeFile(file, written);
  expectXmllintAccepts(file);
}

TEST(TaskXml, ReadsBackWhatItWrote) {
  const TTaskDefinition d = goldenDefinition();
  const TTaskDefinition back = ReadTaskFileBytes(EncodeTaskFile(d));
  // Definitions hold their triggers and actions through pointers, so they are compared by the XML
  // they produce.
  EXPECT_EQ(WriteTaskXml(back), WriteTaskXml(d));
  ASSERT_EQ(back.Triggers.size(), 7);
  EXPECT_EQ(back.Triggers[2]->DaysOfMonth, 1 | (1u << 14) | kLastDayOfMonthBit);
  EXPECT_EQ(back.Triggers[3]->WeeksOfMonth, 1 | kLastWeekOfMonthBit);
  EXPECT_FALSE(back.Triggers[3]->Enabled);
  EXPECT_EQ(back.Actions[0]->Arguments, d.Actions[0]->Arguments);
  EXPECT_EQ(back.Data, d.Data);
}

TEST(TaskXml, ReadsUtf8AndUtf16WhateverTheDeclarationSays) {
  const QString body = QStringLiteral(
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
      "<RegistrationInfo><Description>Größe</Description></RegistrationInfo>"
      "<Actions><Exec><Command>/bin/true</Command></Exec></Actions></Task>");
  // The declaration claims UTF-16 while the bytes are UTF-8; the UTF-16 inputs below claim UTF-8
  // in turn.
  const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body.toUtf8();
  QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
  const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // In order: UTF-8 without and with a mark, UTF-16LE without a mark, UTF-16BE with one, and UTF-8
  // with no declaration. The reader has to tell them apart by their bytes.
  const QByteArray inputs[] = {utf8, QByteArray("\xEF\xBB\xBF") + utf8, QByteArray(le.encode(decl + body)),
                               QByteArray("\xFE\xFF") + QByteArray(be.encode(decl + body)), body.toUtf8()};
  for (const QByteArray &in : inputs) {
    const TTaskDefinition d = ReadTaskFileBytes(in);
    EXPECT_EQ(d.Registration.Description, QStringLiteral("Größe"));
    ASSERT_EQ(d.Actions.size(), 1);
    EXPECT_EQ(d.Actions[0]->Path, QStringLiteral("/bin/true"));
    // The documents have no Settings element, so the reader must supply these two values itself.
    EXPECT_EQ(d.Settings.Compatibility, 2);
    EXPECT_EQ(d.Settings.ExecutionTimeLimit, QStringLiteral("PT72H"));
  }
}

TEST(TaskXml, DamagedDocumentsGiveAClearError) {
  // Besides broken markup there are well-formed documents with values out of range, such as
  // priority 11 or day 32, another root element, and a second root after the first.
  const char *bad[] = {"", "<Task", "<Other/>", "<Task><Settings><Enabled>maybe</Enabled></Settings></Task>",
                       "<Task><Settings><Priority>11</Priority></Settings></Task>",
                       "<Task><Triggers><CalendarTrigger><ScheduleByMonth><DaysOfMonth><Day>32</Day></DaysOfMonth>"
                       "</ScheduleByMonth></CalendarTrigger></Triggers></Task>",
                       "<Task></Task><Task/>", "\xFF\xFE<\x00"};
  for (const char *b : bad) {
    try {
      // qstrlen stops at the zero byte of the UTF-16 text and gives 3; adding 4 - 3 = 1 takes that
      // byte in, so the reader gets a whole "<" after the mark. The other inputs keep their plain
      // length.
      ReadTaskFileBytes(QByteArray(b, int(qstrlen(b)) + (b[0] == '\xFF' ? 4 - int(qstrlen(b)) : 0)));
      ADD_FAILURE() << "accepted: " << b;
    } catch (const ETaskSchedError &e) {
      EXPECT_EQ(e.ErrorCode(), SCHED_E_MALFORMEDXML);
      EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged"))) << e.Message().toStdString();
    }
  }
}

}  // namespace
