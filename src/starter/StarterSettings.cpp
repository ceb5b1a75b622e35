/*
 * Turns the starter's settings file into groups, mail data and window values in memory, and writes
 * them back. GetStarterPaths comes first, since it settles which ini file, main ini and log the
 * program uses; ReadStarterSettings then fills a TStarterSettings, and SaveToIni stores it under
 * the same section and key names. Groups live in a TTaskGroups that owns them and keeps each one's
 * Index equal to its position, which on saving also decides the section number. Passwords are
 * decoded on reading and encoded again on writing, so the file is restricted to its owner.
 */
#include "StarterSettings.h"

#include "BuConsts.h"
#include "crypto/Crypt.h"
#include "GnuGetText.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "platform/IniPath.h"
#include "mail/MailTypes.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "suite/PlaceHolders.h"
#include "suite/UnattendedOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString SecConfig = QStringLiteral("Config");
const QString SecMail = QStringLiteral("Mail");
// Only erased on saving, never read here.
const QString SecGlobal = QStringLiteral("Global");

// A damaged count must not make reading run for ages; nobody keeps that many
// groups or task files by hand.
constexpr int MaxGroups = 10000;
constexpr int MaxTaskFiles = 10000;

// Pads to at least two digits and never cuts: 7 gives "07", 123 gives "123". Section names and
// TaskFile keys both depend on this form, so changing it would lose the entries of existing files.
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Keeps the trailing slash, so a file name can be appended directly: "/a/b.ini" gives "/a/", while
// a bare "b.ini" gives an empty string.
QString FolderOf(const QString &Path) {
  const int p = int(Path.lastIndexOf(QLatin1Char('/')));
  return p < 0 ? QString() : Path.left(p + 1);
}

}  // namespace

// ---------------------------------------------------------------- groups

TTaskProperties::TTaskProperties(const QString &ADesc) : Desc(ADesc) { Reset(); }

// Desc and Index stay as they are. The constructor runs this too, so these values are also what
// IsBlank compares against.
void TTaskProperties::Reset() {
  User.clear();
  Pwd.clear();
  AltLogDir.clear();
  PwdPrompt = true;
  NoSplash = false;
  PlaySound = false;
  ParProc = false;
  RunAs = false;
  Delay = 5;
  StartDelay = 0;
  Status = 1;
  ClearTasks();
}

// Returns the position of the new entry. Neither duplicates nor the file's existence are checked
// here; ReadStarterSettings tests the file before it calls this.
int TTaskProperties::AddTask(const QString &AFilename, bool AEnabled) {
  Tasks.append(TTaskEntry{AFilename, AEnabled, nullptr});
  return int(Tasks.size()) - 1;
}

// An index out of range counts as not checked, so a selection of -1 may be passed as it is.
bool TTaskProperties::IsChecked(int AIndex) const {
  return AIndex >= 0 && AIndex < Tasks.size() && Tasks.at(AIndex).Enabled;
}

void TTaskProperties::RemoveTask(int AIndex) {
  if (AIndex >= 0 && AIndex < Tasks.size()) Tasks.removeAt(AIndex);
}

// Compares with a new group of the same name, so the name alone never makes a group count as
// filled. A setting added to the class has to be added to this comparison as well, or a group that
// differs only there would pass for blank.
bool TTaskProperties::IsBlank() const {
  const TTaskProperties fresh(Desc);
  return Tasks.isEmpty() && User == fresh.User && Pwd == fresh.Pwd && AltLogDir == fresh.AltLogDir &&
         PwdPrompt == fresh.PwdPrompt && NoSplash == fresh.NoSplash && PlaySound == fresh.PlaySound &&
         ParProc == fresh.ParProc && RunAs == fresh.RunAs && Delay == fresh.Delay &&
         StartDelay == fresh.StartDelay && Status == fresh.Status;
}

// The list keeps ownership. The pointer survives adding and rearranging, because only the owning
// pointers move, but not the removal of its group.
TTaskProperties *TTaskGroups::At(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

// Ignores case, and with duplicate names the first group wins; -1 when there is none.
int TTaskGroups::IndexOf(const QString &ADesc) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Desc.compare(ADesc, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Index is taken before the append, when the count still equals the new group's position.
TTaskProperties *TTaskGroups::Add(std::unique_ptr<TTaskProperties> AGroup) {
  AGroup->Index = Count();
  FItems.push_back(std::move(AGroup));
  return FItems.back().get();
}

TTaskProperties *TTaskGroups::Add(const QString &ADesc) {
  return Add(std::make_unique<TTaskProperties>(ADesc));
}

// Groups behind the removed one move up by one, so their Index is renumbered from that position
// on; an index out of range changes nothing.
void TTaskGroups::Remove(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FItems.erase(FItems.begin() + AIndex);
  for (int i = AIndex; i < Count(); ++i) FItems[size_t(i)]->Index = i;
}

// Order holds old positions in their new sequence. With three groups, {2, 0, 2} keeps old 2 and
// then old 0: the second 2 finds an emptied slot and is skipped, and old 1, not named, is
// destroyed when FItems is replaced.
void TTaskGroups::Rearrange(const QList<int> &Order) {
  std::vector<std::unique_ptr<TTaskProperties>> kept;
  for (const int i : Order)
    if (i >= 0 && i < Count() && FItems[size_t(i)]) kept.push_back(std::move(FItems[size_t(i)]));
  FItems = std::move(kept);
  for (int i = 0; i < Count(); ++i) FItems[size_t(i)]->Index = i;
}

// An empty result means that a command line can name the group. The comma is tested first; other
// names are left to the check for names that look like options.
QString GroupNameError(const QString &Name) {
  if (!Name.contains(QLatin1Char(','))) return OptionLikeNameError(Name);
  return SafeFormat(BvTr("The group name \"%s\" contains a comma: shortcuts and scheduled tasks separate group "
                         "names with commas."),
                    Name);
}

QString TaskSectionName(int AIndex) { return QStringLiteral("Task") + TwoDigits(AIndex); }

// ---------------------------------------------------------------- location

TStarterPaths GetStarterPaths(const QString &AppPath, const QString &IniOption, const QString &PrgName) {
  // Three cases follow: no "ini" option, an absolute path, or a relative name. Only the absolute
  // path moves IniDir and sets AIniPath.
  TStarterPaths p;
  p.IniDir = InitIniDir(AppPath);
  const QString ownName = PrgName + QStringLiteral(".ini");
  if (IniOption.isEmpty()) {
    p.IniName = p.IniDir + ownName;
    // A copy carried over holds the old passwords too: owner-only at once,
    // not only from the first save on.
    if (ImportAppDataSettings(p.IniName) || ImportOldSettings(GetUserAppDataDir(), p.IniName))
      if (QFileInfo(p.IniName).isFile()) MakeOwnerOnlyFile(p.IniName);
  } else {
    // Expanded before the test for an absolute path, since a placeholder may stand for the leading
    // folder.
    const QString value = ExpandFolderPlaceholders(IniOption);
    if (IsAbsolutePath(value)) {
      // cleanPath drops a trailing slash, so the folder test looks at value instead. With the
      // program name BvStarter, "/srv/conf/" and "/srv/conf" both give "/srv/conf/BvStarter.ini",
      // whereas "/srv/my.ini" is taken as the file itself. A folder with an extension in its name
      // needs the trailing slash to be recognised.
      QString file = QDir::cleanPath(value);
      if (value.endsWith(PathDelimiter) || ExtractExt(file).isEmpty())
        file = AddTrailingDelimiter(file) + ownName;
      p.IniName = file;
      p.AIniPath = FolderOf(file);
      // The given folder serves for everything that follows, Borvane.ini included.
      p.IniDir = p.AIniPath;
      SetIniDir(p.IniDir);
    } else {
      p.IniName = MakeFileName(RemoveTrailingDelimiter(AppPath), value, QStringLiteral("ini"));
    }
  }
  // Has to come after the branches, because an absolute "ini" path changes IniDir. The log goes by
  // the settings file's own folder instead.
  p.MainIniName = p.IniDir + BvMainIniFileName;
  p.LogName = FolderOf(p.IniName) + PrgName + QStringLiteral(".log");
  return p;
}

// ---------------------------------------------------------------- reading

void ReadStarterSettings(const QString &IniName, TStarterSettings &Settings, bool GroupFromCommandLine) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  // The current values serve as defaults, so a file without these keys leaves the position
  // unchanged.
  Settings.Top = ini.ReadInteger(SecConfig, QStringLiteral("Top"), Settings.Top);
  Settings.Left = ini.ReadInteger(SecConfig, QStringLiteral("Left"), Settings.Left);

  MailDlg::TMailData &m = Settings.MailData;
  m.SMTP = ini.ReadString(SecMail, QStringLiteral("SMTP"), QString());
  m.Port = ini.ReadInteger(SecMail, QStringLiteral("Port"), 25);
  m.Username = ini.ReadString(SecMail, QStringLiteral("Username"), QString());
  m.Password = DecodePassword(ini.ReadString(SecMail, QStringLiteral("Password"), QString()));
  m.Sender = ini.ReadString(SecMail, QStringLiteral("Sender"), QStringLiteral("BvStarter"));
  m.ReplyTo = ini.ReadString(SecMail, QStringLiteral("ReplyTo"), QString());
  m.Recipients = ini.ReadString(SecMail, QStringLiteral("Recipients"), QString());
  m.Subject = ini.ReadString(SecMail, QStringLiteral("Subject"), BvTr("BvStarter error report"));
  // Clamped to the known modes, so a damaged number such as -1 becomes 0 and one too large becomes
  // the last mode.
  m.SecureMode = qBound(0, ini.ReadInteger(SecMail, QStringLiteral("UseTLS"), 0), SecTransferCount - 1);
  m.CertFingerprint = ini.ReadString(SecMail, QStringLiteral("CertFingerprint"), QString());
  m.WriteLog = ini.ReadBool(SecMail, QStringLiteral("WriteLog"), false);
  // Mailing counts as enabled only with both a server and recipients. A later save stores this
  // result, not the flag as it stood in the file.
  m.Enabled = ini.ReadBool(SecMail, QStringLiteral("Enabled"), false) && !m.SMTP.isEmpty() &&
              !m.Recipients.isEmpty();

  // A group named on the command line takes precedence, so the caller's LastTask is kept.
  if (!GroupFromCommandLine) Settings.LastTask = ini.ReadString(SecConfig, QStringLiteral("LastTask"), QString());
  Settings.LastDir = ini.ReadString(SecConfig, QStringLiteral("LastDir"), FolderOf(Settings.LastTask));

  // Reading replaces the groups and notes of an earlier read instead of adding to them.
  Settings.Groups.Clear();
  Settings.Notes.clear();
  // Only the upper end needs a limit: a negative count simply runs no loop.
  const int count = qMin(ini.ReadInteger(SecConfig, QStringLiteral("TaskCount"), 0), MaxGroups);
  for (int i = 0; i < count; ++i) {
    const QString sec = TaskSectionName(i);
    auto g = std::make_unique<TTaskProperties>(ini.ReadString(sec, QStringLiteral("Description"), sec));
    g->AltLogDir = ini.ReadString(sec, QStringLiteral("LogDirectory"), QString());
    g->User = ini.ReadString(sec, QStringLiteral("Username"), QString());
    g->Pwd = DecodePassword(ini.ReadString(sec, QStringLiteral("Password"), QString()));
    g->PwdPrompt = ini.ReadBool(sec, QStringLiteral("PasswordPrompt"), true);
    g->NoSplash = ini.ReadBool(sec, QStringLiteral("NoSplash"), false);
    g->PlaySound = ini.ReadBool(sec, QStringLiteral("PlaySound"), true);
    g->ParProc = ini.ReadBool(sec, QStringLiteral("Parallel"), false);
    g->RunAs = ini.ReadBool(sec, QStringLiteral("RunAs"), false);
    // A hand-written number beyond them would reach the backup program as
    // a wrapped-around negative delay.
    g->StartDelay = qBound(0, ini.ReadInteger(sec, QStringLiteral("StartDelay"), 0), MaxStartDelay);
    g->Delay = qBound(MinWaitTime, ini.ReadInteger(sec, QStringLiteral("WaitTime"), 5), MaxWaitTime);
    g->Status = ini.ReadInteger(sec, QStringLiteral("StatusWindow"), 1);
    // The stored count may be damaged: reading ends with the last task file
    // the section holds, so the work stays in proportion to the file.
    int last = -1;
    // Finds the highest TaskFile number present; 8 is the length of "TaskFile". Comparing with
    // TwoDigits admits only the spelling that is looked up below, so "TaskFile7" or "TaskFile007"
    // does not count. With Count=5000 and keys 00 to 03, last is 3 and four entries are read;
    // without such keys it stays -1 and none are.
    for (const QString &key : ini.ReadSection(sec)) {
      const QString nr = key.mid(8);
      bool ok = false;
      const int k = nr.toInt(&ok);
      if (key.startsWith(QStringLiteral("TaskFile"), Qt::CaseInsensitive) && ok && k > last && TwoDigits(k) == nr)
        last = k;
    }
    const int files = qMin(qMin(ini.ReadInteger(sec, QStringLiteral("Count"), 0), MaxTaskFiles), last + 1);
    for (int k = 0; k < files; ++k) {
      QString name = ini.ReadString(sec, QStringLiteral("TaskFile") + TwoDigits(k), QString());
      if (name.isEmpty()) continue;
      // A leading "#" marks a disabled task file and is no part of its name: "#/home/a" becomes
      // "/home/a", not enabled. SaveToIni puts it back.
      const bool enabled = !name.startsWith(QLatin1Char('#'));
      if (!enabled) name.remove(0, 1);
      // Task files that disappeared drop out of the group.
      if (QFileInfo(name).isFile()) g->AddTask(name, enabled);
    }
    // "BvStarter a,b" runs the groups a and b, never a group named "a,b";
    // "BvStarter -x" runs no group at all.
    const QString nameError = GroupNameError(g->Desc);
    // The group is still added; the note only tells that it cannot be started by name.
    if (!nameError.isEmpty())
      Settings.Notes << nameError + QLatin1Char(' ') +
                            BvTr("A command line cannot name this group; only the window can start it.");
    Settings.Groups.Add(std::move(g));
  }
}

// ---------------------------------------------------------------- writing

void SaveToIni(const QString &IniName, TStarterSettings &Settings, const TTaskProperties *Leave) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  // Set at once: should anything below fail, the release's own save is owner-only too.
  ini.SetOwnerOnly(true);
  ini.EraseSection(SecGlobal);  // belongs to older versions
  ini.WriteProgramHeader(Settings.ProgramName, Settings.Version);

  ini.WriteInteger(SecConfig, QStringLiteral("Top"), Settings.Top);
  ini.WriteInteger(SecConfig, QStringLiteral("Left"), Settings.Left);
  ini.WriteInteger(SecConfig, QStringLiteral("Height"), Settings.Height);
  ini.WriteInteger(SecConfig, QStringLiteral("Width"), Settings.Width);

  const MailDlg::TMailData &m = Settings.MailData;
  // Erased first because the fingerprint is written only when there is one; an old one would
  // otherwise survive its removal.
  ini.EraseSection(SecMail);
  ini.WriteString(SecMail, QStringLiteral("SMTP"), m.SMTP);
  ini.WriteInteger(SecMail, QStringLiteral("Port"), m.Port);
  ini.WriteString(SecMail, QStringLiteral("Username"), m.Username);
  ini.WriteString(SecMail, QStringLiteral("Password"), EncodePassword(m.Password));
  ini.WriteString(SecMail, QStringLiteral("Sender"), m.Sender);
  ini.WriteString(SecMail, QStringLiteral("ReplyTo"), m.ReplyTo);
  ini.WriteString(SecMail, QStringLiteral("Recipients"), m.Recipients);
  ini.WriteString(SecMail, QStringLiteral("Subject"), m.Subject);
  ini.WriteInteger(SecMail, QStringLiteral("UseTLS"), m.SecureMode);
  if (!m.CertFingerprint.isEmpty()) ini.WriteString(SecMail, QStringLiteral("CertFingerprint"), m.CertFingerprint);
  ini.WriteBool(SecMail, QStringLiteral("WriteLog"), m.WriteLog);
  ini.WriteBool(SecMail, QStringLiteral("Enabled"), m.Enabled);

  // Leave is omitted from the file but stays in Settings. Sections are numbered by this filtered
  // list, not by Index: of three groups with the second left out, the third is written as Task01.
  QList<TTaskProperties *> groups;
  for (int i = 0; i < Settings.Groups.Count(); ++i)
    if (Settings.Groups.At(i) != Leave) groups << Settings.Groups.At(i);
  const int count = int(groups.size());
  ini.WriteString(SecConfig, QStringLiteral("LastTask"), Settings.LastTask);
  ini.WriteString(SecConfig, QStringLiteral("LastDir"), Settings.LastDir);
  ini.WriteInteger(SecConfig, QStringLiteral("TaskCount"), count);

  for (int i = 0; i < count; ++i) {
    TTaskProperties *g = groups.at(i);
    const QString sec = TaskSectionName(i);
    // The section may have belonged to another group or held more task files, whose leftover keys
    // would otherwise remain.
    ini.EraseSection(sec);
    // Changes the group in memory too, so that the name shown and the name stored agree.
    if (g->Desc.isEmpty()) g->Desc = sec;
    ini.WriteString(sec, QStringLiteral("Description"), g->Desc);
    ini.WriteString(sec, QStringLiteral("LogDirectory"), g->AltLogDir);
    ini.WriteString(sec, QStringLiteral("Username"), g->User);
    ini.WriteString(sec, QStringLiteral("Password"), EncodePassword(g->Pwd));
    ini.WriteBool(sec, QStringLiteral("PasswordPrompt"), g->PwdPrompt);
    ini.WriteBool(sec, QStringLiteral("NoSplash"), g->NoSplash);
    ini.WriteBool(sec, QStringLiteral("PlaySound"), g->PlaySound);
    ini.WriteBool(sec, QStringLiteral("Parallel"), g->ParProc);
    ini.WriteBool(sec, QStringLiteral("RunAs"), g->RunAs);
    ini.WriteInteger(sec, QStringLiteral("StartDelay"), g->StartDelay);
    ini.WriteInteger(sec, QStringLiteral("WaitTime"), g->Delay);
    ini.WriteInteger(sec, QStringLiteral("StatusWindow"), g->Status);
    ini.WriteInteger(sec, QStringLiteral("Count"), int(g->Tasks.size()));
    for (int k = 0; k < g->Tasks.size(); ++k) {
      const TTaskEntry &t = g->Tasks.at(k);
      ini.WriteString(sec, QStringLiteral("TaskFile") + TwoDigits(k),
                      (t.Enabled ? QString() : QStringLiteral("#")) + t.FileName);
    }
  }

  // A removed group leaves nothing behind, least of all its stored password.
  static const QRegularExpression taskSection(QStringLiteral("^Task(\\d{2,})$"),
                                              QRegularExpression::CaseInsensitiveOption);
  // Sections numbered from count upwards are dropped: with three groups Task02 stays and Task03
  // goes. A number too large for an int fails to convert and is erased as well; names such as
  // Config do not match and are left alone.
  for (const QString &sec : ini.ReadSections()) {
    const auto match = taskSection.match(sec);
    bool ok = false;
    const int nr = match.hasMatch() ? match.captured(1).toInt(&ok) : -1;
    if (match.hasMatch() && (!ok || nr >= count)) ini.EraseSection(sec);
  }

  // The file holds passwords: every save creates or replaces it owner-only,
  // the first one included. An old file that others could read is closed to
  // them even when this save fails.
  if (QFileInfo(IniName).isFile()) MakeOwnerOnlyFile(IniName);
  ini.UpdateFile();
}
