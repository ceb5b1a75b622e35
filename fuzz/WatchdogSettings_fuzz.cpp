// BvWatchdog.ini as a damaged disk or a hand edit may leave it: loading gives
// settings or raises EFOpenError; settings once loaded are saved and read
// back unchanged, every monitored directory with its waiting files.
#include "FuzzSupport.h"

#include "Exceptions.h"
#include "IniFileUtils.h"
#include "watchdog/WatchdogSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const QByteArray bytes(reinterpret_cast<const char *>(Data), int(Size));
  bvfuzz::ResetScratch();
  const QString file = bvfuzz::WriteScratchFile(QStringLiteral("BvWatchdog.ini"), bytes);

  TWatchdogSettings s;
  try {
    // Only EFOpenError counts as a refusal; any other exception leaves the harness and ends the
    // run.
    s.Load(file);
  } catch (const EFOpenError &) {
    return 0;
  }
  for (const TMonitorEntry &e : s.Monitors) {
    if (e.BackupTask.isEmpty()) bvfuzz::Fail("an entry without task file was kept");
    if (e.RetainBak < 0 || e.RetainBak > 9) bvfuzz::Fail("versions out of range");
  }
  const TIntervalDisplay d = IntervalDisplay(s.Interval);
  if (d.Value < d.Min || d.Value > d.Max) bvfuzz::Fail("an interval the controls cannot show");
  // The comparison is with the display's own Interval, not with s.Interval, so this check alone
  // does not notice when the two differ.
  if (IntervalSeconds(d.Ticked, d.Value, d.Unit) != d.Interval) bvfuzz::Fail("the shown interval is not what is saved");

  s.ProgramName = QStringLiteral("BvWatchdog");
  s.Version = QStringLiteral("1.1");
  const QString copy = bvfuzz::ScratchDir() + QStringLiteral("/copy.ini");
  try {
    s.Save(copy);
  } catch (const EBvError &) {
    bvfuzz::Fail("loaded settings could not be saved");
  }
  TWatchdogSettings again;
  // No try here: a file that Save has just written must load, so even EFOpenError ends the run.
  again.Load(copy);
  if (again.Monitors.size() != s.Monitors.size()) bvfuzz::Fail("directories lost in a save");
  // The size check above must come first, since the loop uses the index of one list in both.
  for (int i = 0; i < s.Monitors.size(); ++i) {
    const TMonitorEntry &a = s.Monitors.at(i);
    const TMonitorEntry &b = again.Monitors.at(i);
    if (a.BackupTask != b.BackupTask || a.Directory != b.Directory || a.RetainBak != b.RetainBak ||
        a.Enabled != b.Enabled || a.Files != b.Files)
      bvfuzz::Fail("a directory changed in a save");
  }
  // An interval below 1 has one stored form: 0 or -5 must come back as -1, while 30 must stay 30.
  if (again.Interval != (s.Interval < 1 ? -1 : s.Interval) || again.JobDir != s.JobDir || again.Top != s.Top ||
      again.SysTray != s.SysTray)
    bvfuzz::Fail("a setting changed in a save");
  return 0;
}
