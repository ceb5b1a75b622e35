// Stand-in for the suite's main backup program in tests. It accepts the
// command lines the suite builds, records each call and ends with the exit code
// the test chose (see BorvaneStandIn.h for the record folder and its files).
#include "BuConsts.h"
#include "IniFileUtils.h"
#include "StringUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

#include <unistd.h>

#include <cstdio>

BV_PROGRAM_VERSION_INFO("Borvane", "Backup program (test stand-in)");

namespace {

// Exit code of a call whose release file never appeared.
constexpr int kWaitTimeoutExit = 99;

// Only prints to stderr; the exit code stays as it is, so a test that sees an odd result finds the
// reason in the error output.
void complain(const QString &text) {
  std::fprintf(stderr, "Borvane stand-in: %s\n", text.toLocal8Bit().constData());
}

// The environment variable wins over the file. absolutePath() does not resolve links, so for a
// link in a program folder the search is made there and not beside the built executable.
QString findRecordDir(const QString &argv0) {
  const QByteArray env = qgetenv("BORVANE_STANDIN_DIR");
  if (!env.isEmpty()) return QFile::decodeName(env);
  // Beside the path it was started as (a link in a program folder counts).
  QFile f(QFileInfo(argv0).absolutePath() + QStringLiteral("/Borvane.standin"));
  // readLine() keeps the line end, which trimmed() takes off.
  if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readLine()).trimmed();
  return QString();
}

// suffix() is the text after the last dot, without the dot, and case does not matter:
// "FAILING.BUJ" counts as a task file.
bool isTaskFile(const QString &arg) {
  const QString ext = QFileInfo(arg).suffix();
  return ext.compare(BvBackupTaskExt, Qt::CaseInsensitive) == 0 ||
         ext.compare(BvRestoreTaskExt, Qt::CaseInsensitive) == 0;
}

// The configuration that applies: the defaults, overridden field by field by
// the entry of the first task file that has one.
QJsonObject effectiveSettings(const QJsonObject &config, const QStringList &taskFiles) {
  QJsonObject result = config.value(QStringLiteral("default")).toObject();
  const QJsonObject tasks = config.value(QStringLiteral("tasks")).toObject();
  for (const QString &file : taskFiles) {
    const QFileInfo fi(file);
    // The full file name is tried before the name without extension. The first entry found ends
    // the search, so entries for later task files have no effect. With a default exit code of 2
    // and "failing.buj" set to 4, FAILING.BUJ ends with 4 and ok.buj with 2.
    for (const QString &key : {fi.fileName().toLower(), fi.completeBaseName().toLower()}) {
      if (!tasks.contains(key)) continue;
      const QJsonObject own = tasks.value(key).toObject();
      for (auto it = own.constBegin(); it != own.constEnd(); ++it) {
        if (it.key() != QLatin1String("writeBack")) {
          result.insert(it.key(), it.value());
          continue;
        }
        // Values to write back add to the defaults, key by key.
        QJsonObject merged = result.value(it.key()).toObject();
        const QJsonObject sections = it.value().toObject();
        for (auto sec = sections.constBegin(); sec != sections.constEnd(); ++sec) {
          // Inserting the task's writeBack object as it stands would drop the default values. With
          // Global/LastBackup as a default and Dir000/Volume for the task, both are kept; where
          // both set the same key, the task's value wins.
          QJsonObject keys = merged.value(sec.key()).toObject();
          const QJsonObject add = sec.value().toObject();
          for (auto k = add.constBegin(); k != add.constEnd(); ++k) keys.insert(k.key(), k.value());
          merged.insert(sec.key(), keys);
        }
        result.insert(it.key(), merged);
      }
      return result;
    }
  }
  return result;
}

bool writeJson(const QString &path, const QJsonObject &o) {
  // The record is replaced as a whole on commit(), so a test polling the folder does not read a
  // half-written one.
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) >= 0 && f.commit();
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  InitProgramIdentity();
  // Kept as given, because the resolved path of the executable would lose the folder of the link,
  // where "Borvane.standin" lies.
  const QString argv0 = QFile::decodeName(argv[0]);
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  const QString recordDir = findRecordDir(argv0);
  // With no folder there is neither a configuration to follow nor a place for a record, so the
  // call ends with 0 and just the message.
  if (recordDir.isEmpty() || !QDir().mkpath(recordDir)) {
    complain(QStringLiteral("no record folder (set BORVANE_STANDIN_DIR)"));
    return 0;
  }
  QDir dir(recordDir);

  QJsonObject config;
  {
    // Read once, before the call shows up in the folder. A test that has seen the record can
    // change the configuration without affecting this call.
    QFile f(dir.absoluteFilePath(QStringLiteral("standin.json")));
    if (f.open(QIODevice::ReadOnly)) config = QJsonDocument::fromJson(f.readAll()).object();
  }

  // The next free number, reserved by creating its record file exclusively.
  int number = 0;
  QString recordFile;
  for (int n = 1; n < 100000; ++n) {
    QFile f(dir.absoluteFilePath(QStringLiteral("call-%1.json").arg(n, 4, 10, QLatin1Char('0'))));
    // NewOnly fails when the file exists, so two processes starting together cannot take the same
    // number; the loser tries the next one. The file stays empty until the first writeJson, and
    // calls() skips it until then.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      number = n;
      recordFile = f.fileName();
      break;
    }
  }
  if (!number) {
    complain(QStringLiteral("cannot create a record in %1").arg(recordDir));
    return 0;
  }

  QJsonObject rec;
  rec.insert(QStringLiteral("number"), number);
  rec.insert(QStringLiteral("pid"), double(QCoreApplication::applicationPid()));
  rec.insert(QStringLiteral("program"), argv0);
  rec.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
  rec.insert(QStringLiteral("workDir"), QDir::currentPath());
  rec.insert(QStringLiteral("start"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
  rec.insert(QStringLiteral("finished"), false);

  QStringList positional, taskFiles;
  QJsonArray options;
  for (const QString &arg : args) {
    const TProgramArg a = ClassifyArgument(arg);
    if (a.Kind == TArgKind::akOption) {
      // Only the first colon splits, so later ones stay in the value. "ini:/home/u/x.ini" gives
      // the name "ini" and the path, "prompt:" gives an empty value with hasValue true, and
      // "force" gives hasValue false.
      const int colon = a.Text.indexOf(QLatin1Char(':'));
      QJsonObject o;
      o.insert(QStringLiteral("name"), colon < 0 ? a.Text : a.Text.left(colon));
      o.insert(QStringLiteral("value"), colon < 0 ? QString() : a.Text.mid(colon + 1));
      o.insert(QStringLiteral("hasValue"), colon >= 0);
      options.append(o);
    } else if (a.Kind == TArgKind::akPositional) {
      positional << arg;
      // Made absolute here, while positional keeps the argument as it was typed.
      if (isTaskFile(arg)) taskFiles << QFileInfo(arg).absoluteFilePath();
    }
  }
  rec.insert(QStringLiteral("positional"), QJsonArray::fromStringList(positional));
  rec.insert(QStringLiteral("options"), options);

  QJsonObject env;
  for (const QJsonValue &v : config.value(QStringLiteral("env")).toArray()) {
    const QString name = v.toString();
    env.insert(name, qEnvironmentVariableIsSet(name.toLocal8Bit().constData())
                         ? QJsonValue(qEnvironmentVariable(name.toLocal8Bit().constData()))
                         : QJsonValue());
  }
  rec.insert(QStringLiteral("env"), env);

  // Copies of the task files as they were when the call began.
  QStringList copies;
  const QString copyDir = dir.absoluteFilePath(QStringLiteral("call-%1").arg(number, 4, 10, QLatin1Char('0')));
  for (int i = 0; i < taskFiles.size(); ++i) {
    // The index keeps files of the same name apart: /a/mail.buj and /b/mail.buj become 0-mail.buj
    // and 1-mail.buj.
    const QString copy = copyDir + QStringLiteral("/%1-%2").arg(i).arg(QFileInfo(taskFiles[i]).fileName());
    QDir().mkpath(copyDir);
    // A failed copy adds an empty entry, so that taskCopies and taskFiles still match index by
    // index.
    copies << (QFile::copy(taskFiles[i], copy) ? copy : QString());
  }
  rec.insert(QStringLiteral("taskFiles"), QJsonArray::fromStringList(taskFiles));
  rec.insert(QStringLiteral("taskCopies"), QJsonArray::fromStringList(copies));
  // Written before any delay or wait, so a test can see the call as running, with its copies
  // already made.
  if (!writeJson(recordFile, rec)) complain(QStringLiteral("cannot write %1").arg(recordFile));

  const QJsonObject settings = effectiveSettings(config, taskFiles);
  int exitCode = settings.value(QStringLiteral("exitCode")).toInt(0);

  const int delayMs = settings.value(QStringLiteral("delayMs")).toInt(0);
  // The delay comes before the wait for the release file and does not count towards that wait's
  // timeout.
  if (delayMs > 0) QThread::msleep(ulong(delayMs));

  const QString waitFor = settings.value(QStringLiteral("waitForFile")).toString();
  if (!waitFor.isEmpty()) {
    QElapsedTimer timer;
    timer.start();
    const int timeoutMs = settings.value(QStringLiteral("timeoutMs")).toInt(60000);
    while (!QFileInfo::exists(waitFor)) {
      if (timer.elapsed() > timeoutMs) {
        // Replaces the exit code the test chose. The values are still written back and the record
        // is still finished.
        exitCode = kWaitTimeoutExit;
        break;
      }
      QThread::msleep(10);
    }
  }

  // Values the real program leaves in its task files after a run.
  const QJsonObject writeBack = settings.value(QStringLiteral("writeBack")).toObject();
  if (!writeBack.isEmpty()) {
    for (const QString &file : taskFiles) {
      if (!QFileInfo::exists(file)) continue;
      // A file that fails is reported and the loop goes on to the next one; the exit code is not
      // changed.
      try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
        for (auto s = writeBack.constBegin(); s != writeBack.constEnd(); ++s) {
          const QJsonObject keys = s.value().toObject();
          for (auto k = keys.constBegin(); k != keys.constEnd(); ++k)
            ini.WriteString(s.key(), k.key(), k.value().toString());
        }
        ini.UpdateFile();
      } catch (const std::exception &e) {
        complain(QString::fromUtf8(e.what()));
      }
    }
  }

  rec.insert(QStringLiteral("end"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
  rec.insert(QStringLiteral("finished"), true);
  rec.insert(QStringLiteral("exitCode"), exitCode);
  // Comes after the writing back, so once a test reads "finished": true, the task files have
  // already been dealt with.
  if (!writeJson(recordFile, rec)) complain(QStringLiteral("cannot write %1").arg(recordFile));
  return exitCode;
}
