/*
 * Holds the test's side of an exchange through files: the setters change settings in memory and
 * rewrite standin.json at once, and calls() parses the records that started processes leave in the
 * same folder. A change therefore reaches only processes that read the configuration after it was
 * saved. Reading never alters the records, so calls() can be repeated, and waitForCalls() does
 * just that until enough of them are there. Failures to place the program or save the
 * configuration are reported as test failures, not returned.
 */
#include "BorvaneStandIn.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

namespace bvtest {

namespace {

const char *const kEnvName = "BORVANE_STANDIN_DIR";

// Writes only the fields that were set, because the reader lets a task's entry override the
// defaults field by field. A missing exitCode keeps the default, while a stored 0 counts as set:
// with a default of 2, a task set to 0 ends with 0.
QJsonObject settingsToJson(const std::optional<int> &exitCode, const std::optional<int> &delayMs,
                           const QString &waitForFile, const std::optional<int> &timeoutMs,
                           const QMap<QString, QMap<QString, QString>> &writeBack) {
  QJsonObject o;
  if (exitCode) o.insert(QStringLiteral("exitCode"), *exitCode);
  if (delayMs) o.insert(QStringLiteral("delayMs"), *delayMs);
  if (!waitForFile.isEmpty()) o.insert(QStringLiteral("waitForFile"), waitForFile);
  if (timeoutMs) o.insert(QStringLiteral("timeoutMs"), *timeoutMs);
  if (!writeBack.isEmpty()) {
    QJsonObject wb;
    for (auto s = writeBack.cbegin(); s != writeBack.cend(); ++s) {
      QJsonObject keys;
      for (auto k = s.value().cbegin(); k != s.value().cend(); ++k) keys.insert(k.key(), k.value());
      wb.insert(s.key(), keys);
    }
    o.insert(QStringLiteral("writeBack"), wb);
  }
  return o;
}

}  // namespace

bool BorvaneStandIn::Call::hasOption(const QString &name) const {
  for (const Option &o : options)
    if (o.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A missing option and one given without a value both yield an empty text; hasOption() tells them
// apart. When an option is repeated, the first one counts.
QString BorvaneStandIn::Call::optionValue(const QString &name) const {
  for (const Option &o : options)
    if (o.name.compare(name, Qt::CaseInsensitive) == 0) return o.value;
  return QString();
}

// An index out of range, an empty entry and a copy that cannot be opened all give an empty array.
QByteArray BorvaneStandIn::Call::taskCopy(int index) const {
  if (index < 0 || index >= taskCopies.size() || taskCopies.at(index).isEmpty()) return QByteArray();
  QFile f(taskCopies.at(index));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

BorvaneStandIn::BorvaneStandIn(const QString &recordDir)
    : FRecordDir(recordDir.isEmpty() ? newTempDir(QStringLiteral("borvane")) : recordDir), FRecordEnv(kEnvName) {
  QDir().mkpath(FRecordDir);
  // Made absolute before it is published, since a started program may have another working
  // directory and would resolve a relative path elsewhere.
  FRecordDir = QFileInfo(FRecordDir).absoluteFilePath();
  FRecordEnv.set(FRecordDir);
  // Writes the empty settings at once, which replaces a configuration already present in a reused
  // folder.
  save();
}

BorvaneStandIn::~BorvaneStandIn() = default;

QString BorvaneStandIn::program() { return QStringLiteral(BV_STANDIN_PROGRAM); }

QString BorvaneStandIn::install(const QString &folder, bool copy) const {
  QDir().mkpath(folder);
  const QString target = QDir(folder).absoluteFilePath(QStringLiteral("Borvane"));
  // Neither copy() nor link() overwrites an existing entry, so the old one goes first. Removing a
  // link leaves the program it points to in place.
  QFile::remove(target);
  const bool ok = copy ? QFile::copy(program(), target) : QFile::link(program(), target);
  if (!ok) ADD_FAILURE() << "cannot place the Borvane stand-in in " << folder.toStdString();
  writeFile(QDir(folder).absoluteFilePath(QStringLiteral("Borvane.standin")),
            QFile::encodeName(FRecordDir) + "\n");
  return target;
}

// Names are stored in lower case because the reader looks them up that way: "Failing.buj" becomes
// "failing.buj". A name not seen before gets a new entry with nothing set.
BorvaneStandIn::TaskSettings &BorvaneStandIn::settingsFor(const QString &taskFile) {
  return taskFile.isEmpty() ? FDefault : FTasks[taskFile.toLower()];
}

void BorvaneStandIn::setExitCode(int code, const QString &taskFile) {
  settingsFor(taskFile).exitCode = code;
  save();
}

void BorvaneStandIn::setDelayMs(int ms, const QString &taskFile) {
  settingsFor(taskFile).delayMs = ms;
  save();
}

void BorvaneStandIn::setWaitForFile(const QString &path, const QString &taskFile, int timeoutMs) {
  TaskSettings &s = settingsFor(taskFile);
  // An empty path is not written to the configuration, so for a named task it falls back to the
  // default's release file rather than switching the wait off.
  s.waitForFile = path;
  s.timeoutMs = timeoutMs;
  save();
}

void BorvaneStandIn::setWriteBack(const QString &section, const QString &key, const QString &value,
                                  const QString &taskFile) {
  // Values add up over several calls; the same section and key again replaces the earlier value.
  settingsFor(taskFile).writeBack[section][key] = value;
  save();
}

void BorvaneStandIn::setRecordedEnvironment(const QStringList &names) {
  FEnv = names;
  save();
}

void BorvaneStandIn::save() const {
  QJsonObject root;
  root.insert(QStringLiteral("default"), settingsToJson(FDefault.exitCode, FDefault.delayMs, FDefault.waitForFile,
                                                       FDefault.timeoutMs, FDefault.writeBack));
  QJsonObject tasks;
  for (auto t = FTasks.cbegin(); t != FTasks.cend(); ++t)
    tasks.insert(t.key(), settingsToJson(t->exitCode, t->delayMs, t->waitForFile, t->timeoutMs, t->writeBack));
  root.insert(QStringLiteral("tasks"), tasks);
  root.insert(QStringLiteral("env"), QJsonArray::fromStringList(FEnv));
  // QSaveFile puts the new text in place only on commit(), so a process starting meanwhile reads
  // the old or the new configuration, never half of one.
  QSaveFile f(QDir(FRecordDir).absoluteFilePath(QStringLiteral("standin.json")));
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.commit())
    ADD_FAILURE() << "cannot write the stand-in configuration in " << FRecordDir.toStdString();
}

QList<BorvaneStandIn::Call> BorvaneStandIn::calls() const {
  QList<Call> result;
  // Sorting by name gives the start order because numbers are padded to four digits: call-0002
  // comes before call-0010. This holds up to 9999.
  const QStringList files = QDir(FRecordDir).entryList({QStringLiteral("call-*.json")}, QDir::Files, QDir::Name);
  for (const QString &name : files) {
    QFile f(QDir(FRecordDir).absoluteFilePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.isEmpty()) continue;  // reserved, not yet written
    Call c;
    c.number = o.value(QStringLiteral("number")).toInt();
    c.pid = qint64(o.value(QStringLiteral("pid")).toDouble());
    c.program = o.value(QStringLiteral("program")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("args")).toArray()) c.args << v.toString();
    for (const QJsonValue &v : o.value(QStringLiteral("positional")).toArray()) c.positional << v.toString();
    for (const QJsonValue &v : o.value(QStringLiteral("options")).toArray()) {
      const QJsonObject oo = v.toObject();
      c.options << Option{oo.value(QStringLiteral("name")).toString(), oo.value(QStringLiteral("value")).toString(),
                          oo.value(QStringLiteral("hasValue")).toBool()};
    }
    c.workDir = o.value(QStringLiteral("workDir")).toString();
    c.start = QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    c.end = QDateTime::fromString(o.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
    c.finished = o.value(QStringLiteral("finished")).toBool();
    // The record written at the start has no exit code, so a running call shows -1.
    c.exitCode = o.value(QStringLiteral("exitCode")).toInt(-1);
    const QJsonObject env = o.value(QStringLiteral("env")).toObject();
    for (auto e = env.constBegin(); e != env.constEnd(); ++e)
      if (!e.value().isNull()) c.env.insert(e.key(), e.value().toString());
    for (const QJsonValue &v : o.value(QStringLiteral("taskFiles")).toArray()) c.taskFiles << v.toString();
    for (const QJsonValue &v : o.value(QStringLiteral("taskCopies")).toArray()) c.taskCopies << v.toString();
    result << c;
  }
  return result;
}

bool BorvaneStandIn::waitForCalls(int count, bool finished, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    const QList<Call> list = calls();
    int n = 0;
    for (const Call &c : list)
      if (!finished || c.finished) ++n;
    // The count is checked before the time, so the records are looked at once even with a timeout
    // of 0.
    if (n >= count) return true;
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(10);
  }
}

void BorvaneStandIn::clearCalls() const {
  QDir dir(FRecordDir);
  // The pattern has no extension, so it takes both the records and the folders of copies. A call
  // still running writes its record again when it ends, so clear only when none is running.
  for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("call-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (fi.isDir()) QDir(fi.absoluteFilePath()).removeRecursively();
    else QFile::remove(fi.absoluteFilePath());
  }
}

}  // namespace bvtest
