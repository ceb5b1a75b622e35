// The shell layer: XDG folders, and `.desktop` launchers checked with
// desktop-file-validate and started with GLib's launcher (gio launch).
#include "platform/WinShell.h"

#include "BuConsts.h"
#include "ErrorCodes.h"
#include "TestEnv.h"
#include "platform/WinApiUtils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unset variable gives an empty string.
QString env(const char *name) { return QFile::decodeName(qgetenv(name)); }

// Always adds one slash and cleans nothing up, so dir has to come without a closing slash for an
// exact comparison.
QString path(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

// Waits for a file that another process writes and renames into place.
bool waitForFile(const QString &file) {
  // Existence alone counts as finished, which holds only because the writer renames a complete
  // file into place. False means the time ran out.
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (!QFileInfo::exists(file)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders

TEST(WinShellFolders, FollowTheXdgFolders) {
  const QString home = env("HOME");
  const QString config = env("XDG_CONFIG_HOME");
  const QString desk = path(home, QStringLiteral("Schreibtisch"));
  const QString docs = path(home, QStringLiteral("Dokumente"));
  // The names differ from the usual English ones, so a fallback to a default folder would show.
  // The documents entry ends with a slash that the expected path lacks, and $HOME has to be
  // expanded in each.
  bvtest::writeFile(path(config, QStringLiteral("user-dirs.dirs")),
                    QByteArray("# written by xdg-user-dirs-update\n"
                               "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n"
                               "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
  struct Case {
    const char *what;
    QString got;
    QString expected;
  };
  // The folders are asked for while this list is being built, so user-dirs.dirs must be written
  // before it. Function, number and id have to agree on the same folder. For the common app data
  // the whole XDG_DATA_DIRS is expected, which fits only while that variable names a single
  // folder.
  const QList<Case> cases = {
      {"desktop", GetDesktopFolder(), desk},
      {"desktop number", GetSpecialFolder(sfDesktop), desk},
      {"desktop id", GetKnownFolder(KnownFolder::Desktop), desk},
      {"documents", GetDocumentsFolder(), docs},
      {"documents number", GetSpecialFolder(sfPersonal), docs},
      {"templates", GetSpecialFolder(sfTemplates), path(home, QStringLiteral("Vorlagen"))},
      {"profile", GetUserProfileFolder(), home},
      {"profile id", GetKnownFolder(KnownFolder::Profile), home},
      {"app data", GetAppDataFolder(), config},
      {"app data id", GetKnownFolder(KnownFolder::RoamingAppData), config},
      {"local app data", GetSpecialFolder(sfLocalAppData), env("XDG_DATA_HOME")},
      {"startup", GetSpecialFolder(sfStartup), path(config, QStringLiteral("autostart"))},
      {"startup id", GetKnownFolder(KnownFolder::Startup), path(config, QStringLiteral("autostart"))},
      {"startup folder", GetStartupFolder(), path(config, QStringLiteral("autostart"))},
      {"programs", GetSpecialFolder(sfPrograms), path(env("XDG_DATA_HOME"), QStringLiteral("applications"))},
      {"common app data", GetSpecialFolder(sfCommonAppData), env("XDG_DATA_DIRS")},
      {"cache", GetSpecialFolder(sfInternetCache), env("XDG_CACHE_HOME")},
      {"program files", GetSpecialFolder(sfProgramFiles), GetProgramFilesDir()},
      {"unknown number", GetSpecialFolder(99), QString()},
      {"unknown id", GetKnownFolder(QUuid::createUuid()), QString()},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Folders never end with a delimiter.
  for (const Case &c : cases) EXPECT_FALSE(c.got.endsWith(QLatin1Char('/'))) << c.what;

  // The create flag makes the folder.
  const QString autostart = path(config, QStringLiteral("autostart"));
  // Removed first, so that the folder found afterwards can only come from the create flag.
  QDir(autostart).removeRecursively();
  EXPECT_EQ(GetSpecialFolder(sfStartup | sfFlagCreate), autostart);
  EXPECT_TRUE(QFileInfo(autostart).isDir());
  // Taken away again, so the translated folder names do not stay in force for whatever reads this
  // config folder next.
  QFile::remove(path(config, QStringLiteral("user-dirs.dirs")));
}

TEST(WinShellFolders, ProgramFilesKinds) {
  const QString prefix = GetProgramFilesDir();
  ASSERT_FALSE(prefix.isEmpty());
  // All four are cleared first, so the defaults checked next do not depend on the environment the
  // test was started in.
  bvtest::ScopedEnv x86("ProgramFiles(x86)", std::nullopt), commonX86("CommonProgramFiles(x86)", std::nullopt),
      w6432("ProgramW6432", std::nullopt), commonW6432("CommonProgramW6432", std::nullopt);
  // Without the variables, kinds 0, 2 and 4 give the prefix itself and 1, 3 and 5 its share
  // folder.
  EXPECT_EQ(GetProgramFilesFolder(0), prefix);
  EXPECT_EQ(GetProgramFilesFolder(1), prefix + QStringLiteral("/share"));
  EXPECT_EQ(GetProgramFilesFolder(2), prefix);  // no 32-bit view: the same folder
  EXPECT_EQ(GetProgramFilesFolder(3), prefix + QStringLiteral("/share"));
  EXPECT_EQ(GetProgramFilesFolder(4), prefix);
  EXPECT_EQ(GetProgramFilesFolder(5), prefix + QStringLiteral("/share"));
  // 0x80 | 1 is 129, and 129 & 0x7F is 1 again, hence the share folder.
  EXPECT_EQ(GetProgramFilesFolder(0x80 | 1),
            prefix + QStringLiteral("/share"));  // only the low seven bits count
  // Odd, but beyond the known kinds 0 to 5: it falls back to the prefix, not to the share folder.
  EXPECT_EQ(GetProgramFilesFolder(9), prefix);
  // Once set, a variable wins over the prefix, and its closing slash is dropped: "/opt/x86/" comes
  // back as "/opt/x86".
  x86.set("/opt/x86/");
  commonW6432.set("/opt/common");
  EXPECT_EQ(GetProgramFilesFolder(2), QStringLiteral("/opt/x86"));
  EXPECT_EQ(GetProgramFilesFolder(5), QStringLiteral("/opt/common"));
}

// ---------------------------------------------------------------------------
// Shortcuts

TEST(WinShellShortcuts, LinkNamesBecomeDesktopFiles) {
  // Only .lnk, in either case, is replaced. An existing .desktop is not doubled, and the ".2" of
  // "Backup 1.2" belongs to the name, so the ending is added after it.
  EXPECT_EQ(ShortcutFileName(QStringLiteral("/d/Bv-DevBu-Task.lnk")),
            QStringLiteral("/d/Bv-DevBu-Task.desktop"));
  EXPECT_EQ(ShortcutFileName(QStringLiteral("/d/x.LNK")), QStringLiteral("/d/x.desktop"));
  EXPECT_EQ(ShortcutFileName(QStringLiteral("/d/x.desktop")), QStringLiteral("/d/x.desktop"));
  EXPECT_EQ(ShortcutFileName(QStringLiteral("/d/Backup 1.2")), QStringLiteral("/d/Backup 1.2.desktop"));
}

// Arguments with blanks, quotes, "%", backslashes and shell characters must
// reach the program unchanged when a real launcher starts the shortcut.
TEST(WinShellShortcuts, ArgumentsSurviveValidatorAndLauncher) {
  const QString dir = bvtest::newTempDir(QStringLiteral("lnk"));
  const QString out = path(dir, QStringLiteral("args.out"));
  // The blank in the script's own name makes the program part of the Exec line need quoting too,
  // not just the arguments.
  const QString script = path(dir, QStringLiteral("record args.sh"));
  // The script ends each argument with a zero byte, which no argument can contain, then adds its
  // working folder. It fills a .tmp file and moves it at the end, so waitForFile never sees half
  // an answer.
  bvtest::writeFile(script,
                    QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.tmp'\n"
                                   "pwd >> '%1.tmp'\nmv '%1.tmp' '%1'\n")
                        .arg(out)
                        .toUtf8());
  QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The values aim at different layers of escaping: "%f" and "%%u" look like field codes, the
  // backslash at the end of "C:\Temp\" could swallow a closing quote, and the line with $HOME and
  // backquotes would change if a shell ever saw it.
  const QStringList args = {QStringLiteral("Mail Backup \"Daily\""),
                            QStringLiteral("/ini:/home/u/My Files/x.ini"),
                            QStringLiteral("100%"),
                            QStringLiteral("%f"),
                            QStringLiteral("%%u"),
                            QStringLiteral("back\\slash"),
                            QStringLiteral("C:\\Temp\\"),
                            QStringLiteral("it's"),
                            QStringLiteral("$HOME `id` ;|&<>~*?#()"),
                            QStringLiteral("Grüße ∑"),
                            QStringLiteral("tab\there"),
                            QStringLiteral("=x"),
                            QStringLiteral("/f")};
  const QString workDir = path(dir, QStringLiteral("work dir"));
  QDir().mkpath(workDir);
  const QString link = path(dir, QStringLiteral("Bv-Test.lnk"));
  ASSERT_EQ(CreateShortcutEx(link, script, QString(), args, workDir, QStringLiteral("Backup: 100% \\ done"),
                             0, true),
            0);
  // The link was asked for as .lnk, but only the .desktop file may appear on disk.
  const QString file = path(dir, QStringLiteral("Bv-Test.desktop"));
  ASSERT_TRUE(QFileInfo::exists(file));
  EXPECT_FALSE(QFileInfo::exists(link));

  const auto v = bvtest::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.toStdString() << v.err.toStdString();
  // The validator can print warnings and still exit with 0, so its output has to be empty as well.
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.toStdString();

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // The mask leaves only the permission bits; st_mode of a regular file also carries its type, as
  // in 0100755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  QString target, wd, desc;
  QStringList readArgs;
  bool admin = false;
  // Read back under the .lnk name, which must lead to the same .desktop file. Every escape made
  // while writing has to be undone here, including the doubled percent signs.
  ASSERT_EQ(ReadShortcutEx(link, target, readArgs, wd, desc, admin), 0);
  EXPECT_EQ(target, script);
  EXPECT_EQ(readArgs, args);
  EXPECT_EQ(wd, workDir);
  EXPECT_EQ(desc, QStringLiteral("Backup: 100% \\ done"));
  EXPECT_TRUE(admin);

  // GLib's own launcher parses the Exec line and starts the program in Path.
  const auto r = bvtest::run(QStringLiteral("gio"), {QStringLiteral("launch"), file});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The launcher does not wait for the program it starts, so its exit code says nothing yet about
  // the script; the renamed file does.
  ASSERT_TRUE(waitForFile(out));
  QList<QByteArray> got = bvtest::readFile(out).split('\0');
  // What follows the last zero byte is the line from pwd: "a\0b\0/dir\n" splits into "a", "b" and
  // "/dir\n". Taking it off leaves exactly the arguments.
  const QByteArray pwd = got.takeLast().trimmed();
  QStringList launched;
  for (const QByteArray &a : got) launched << QString::fromUtf8(a);
  EXPECT_EQ(launched, args);
  EXPECT_EQ(QString::fromUtf8(pwd), workDir);
}

TEST(WinShellShortcuts, OptionalKeysIconsAndReadBack) {
  const QString dir = bvtest::newTempDir(QStringLiteral("lnk"));
  const QString link = path(dir, QStringLiteral("Plain.lnk"));
  ASSERT_EQ(CreateShortcut(link, QStringLiteral("/usr/bin/Mailkeep"), {QStringLiteral("default")}, QString(),
                           QString(), false),
            0);
  const QString text = QString::fromUtf8(bvtest::readFile(path(dir, QStringLiteral("Plain.desktop"))));
  // Empty folder and description and no admin wish must leave their keys out altogether, not write
  // them with empty values.
  EXPECT_FALSE(text.contains(QStringLiteral("Comment=")));
  EXPECT_FALSE(text.contains(QStringLiteral("Path=")));
  EXPECT_FALSE(text.contains(QStringLiteral("RunAsAdmin")));
  // The line breaks on both sides make this match a whole line, so a longer value or another key
  // ending in "Name" does not pass.
  EXPECT_TRUE(text.contains(QStringLiteral("\nName=Plain\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=mailkeep\n")));  // the program's themed icon
  // A plain word is written without quotes.
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/usr/bin/Mailkeep default\n")));

  QString target, wd, desc;
  QStringList args;
  EXPECT_TRUE(ReadShortcut(link, target, args, wd, desc));
  EXPECT_EQ(target, QStringLiteral("/usr/bin/Mailkeep"));
  EXPECT_EQ(args, QStringList{QStringLiteral("default")});
  EXPECT_TRUE(wd.isEmpty());
  EXPECT_TRUE(desc.isEmpty());

  // An icon file index names a themed icon; an image file is used as it is.
  const QString svg = path(dir, QStringLiteral("own.svg"));
  bvtest::writeFile(svg, QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  // Index 4 of BvIcons.dll becomes "bvicons-4": the file name in lower case without its ending, a
  // hyphen and the index.
  ASSERT_EQ(CreateShortcutEx(path(dir, QStringLiteral("I1")), QStringLiteral("/usr/bin/Pocketsafe"),
                             QStringLiteral("/usr/bin/BvIcons.dll"), {}, QString(), QString(), 4, false),
            0);
  ASSERT_EQ(CreateShortcutEx(path(dir, QStringLiteral("I2")), QStringLiteral("/usr/bin/Pocketsafe"), svg, {},
                             QString(), QString(), 0, false),
            0);
  EXPECT_TRUE(bvtest::readFile(path(dir, QStringLiteral("I1.desktop"))).contains("\nIcon=bvicons-4\n"));
  EXPECT_TRUE(
      bvtest::readFile(path(dir, QStringLiteral("I2.desktop"))).contains(("\nIcon=" + svg + "\n").toUtf8()));
  // Shortcuts with few keys must be valid too. Only the exit code counts here, so mere warnings
  // pass.
  for (const QString &name : {QStringLiteral("Plain"), QStringLiteral("I1"), QStringLiteral("I2")}) {
    const auto v =
        bvtest::run(QStringLiteral("desktop-file-validate"), {path(dir, name + QStringLiteral(".desktop"))});
    EXPECT_EQ(v.exitCode, 0) << name.toStdString() << v.out.toStdString();
  }

  // Replacing a shortcut leaves no temporary file behind.
  ASSERT_EQ(CreateShortcut(link, QStringLiteral("/usr/bin/Mailkeep"), {QStringLiteral("other")}, QString(),
                           QString(), false),
            0);
  // The second write has to replace the old arguments, not add to them.
  EXPECT_TRUE(ReadShortcut(link, target, args, wd, desc));
  EXPECT_EQ(args, QStringList{QStringLiteral("other")});
  // The four are Plain, I1 and I2 as .desktop files and own.svg. Hidden files are counted too, so
  // a leftover temporary file with a leading dot would show.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST(WinShellShortcuts, StartupFolderShortcut) {
  const QString startup = GetSpecialFolder(sfStartup);
  // With the folder gone, creating the shortcut has to make it first.
  QDir(startup).removeRecursively();
  const QString link = path(startup, QStringLiteral("BvWatchdog.lnk"));
  ASSERT_EQ(CreateShortcut(link, QStringLiteral("/opt/borvane/bin/BvWatchdog"), {QStringLiteral("/force")},
                           QString(), QStringLiteral("Watchdog"), false),
            0);
  const QString file = path(startup, QStringLiteral("BvWatchdog.desktop"));
  EXPECT_TRUE(QFileInfo::exists(file));
  const auto v = bvtest::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.toStdString();
  // Removed again, so no autostart entry stays behind for other tests.
  QDir(startup).removeRecursively();
}

TEST(WinShellShortcuts, FailuresGiveCodes) {
  const QString dir = bvtest::newTempDir(QStringLiteral("lnk"));
  // Filled with junk beforehand, so the checks after the failed read show that the outputs are
  // cleared and not just left alone.
  QString target = QStringLiteral("x"), wd = QStringLiteral("x"), desc = QStringLiteral("x");
  QStringList args{QStringLiteral("x")};
  bool admin = true;
  // A missing file gives the positive code 2, while the failures further down give negative ones;
  // callers must compare with 0 and not just look for one sign.
  EXPECT_EQ(ReadShortcutEx(path(dir, QStringLiteral("missing.lnk")), target, args, wd, desc, admin), 2);
  EXPECT_TRUE(target.isEmpty() && args.isEmpty() && wd.isEmpty() && desc.isEmpty());
  EXPECT_FALSE(admin);
  EXPECT_FALSE(ReadShortcut(path(dir, QStringLiteral("missing")), target, args, wd, desc));

  // Not a launcher.
  bvtest::writeFile(path(dir, QStringLiteral("junk.desktop")), QByteArray("[Other]\nExec=x\n"));
  // Well-formed groups and keys are not enough: without a [Desktop Entry] group the file is
  // refused, although it has an Exec key.
  EXPECT_LT(ReadShortcutEx(path(dir, QStringLiteral("junk.desktop")), target, args, wd, desc, admin), 0);
  // The group is right this time, but the quote in Exec is never closed, so the command cannot be
  // split and the read fails.
  bvtest::writeFile(path(dir, QStringLiteral("open.desktop")), QByteArray("[Desktop Entry]\nExec=\"x\n"));
  EXPECT_LT(ReadShortcutEx(path(dir, QStringLiteral("open.desktop")), target, args, wd, desc, admin), 0);

  // No target, and a folder that cannot exist (below a regular file, which fails for root too).
  EXPECT_LT(CreateShortcut(path(dir, QStringLiteral("t")), QString(), {}, QString(), QString(), false), 0);
  bvtest::writeFile(path(dir, QStringLiteral("file")), QByteArray("x"));
  const int r = CreateShortcut(path(dir, QStringLiteral("file/sub/t")), QStringLiteral("/bin/true"), {},
                               QString(), QString(), false);
  EXPECT_LT(r, 0);
  // Negative codes must have a message text too.
  EXPECT_FALSE(SystemErrorMessage(r).isEmpty());
}

TEST(WinShellShortcuts, ParsesHandWrittenExecLines) {
  QStringList argv;
  // The field code stands for files that are not given here. It vanishes entirely and does not
  // become an empty argument.
  ASSERT_TRUE(ParseExecLine(QStringLiteral("gimp %U"), argv));
  EXPECT_EQ(argv, QStringList{QStringLiteral("gimp")});
  // The Exec line itself holds four backslashes: the escaping of values halves them to two, the
  // quoting to one, giving "a\b". Quotes may begin inside a word, two blanks separate like one,
  // and "" is a real, empty argument. The list still holds "gimp" from before and has to be
  // replaced.
  ASSERT_TRUE(ParseExecLine(QStringLiteral("\"/opt/My App/run\"  --x=\"a\\\\\\\\b\"  \"\""), argv));
  EXPECT_EQ(argv, (QStringList{QStringLiteral("/opt/My App/run"), QStringLiteral("--x=a\\b"), QString()}));
  EXPECT_FALSE(ParseExecLine(QStringLiteral("prog \"open"), argv));
  // The blank forces quotes around the first argument; a percent sign is doubled but needs none.
  EXPECT_EQ(BuildExecLine({QStringLiteral("a b"), QStringLiteral("5%")}), QStringLiteral("\"a b\" 5%%"));
}
