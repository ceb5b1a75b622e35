// Placeholders come from settings and task files: any text expands, with
// any counter, at a fixed instant, in a few locales.
#include "FuzzSupport.h"

#include "suite/PlaceHolders.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  bvfuzz::TInput in(Data, Size);
  const quint8 mode = in.Byte();
  const int count = int(in.Byte()) - 8;
  const QString text = QString::fromUtf8(in.Rest());
  static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German), QLocale(QLocale::Japanese)};
  const QDateTime at(QDate(2024, 2, 29).addDays(mode * 3), QTime(23, 59, 58), QTimeZone::utc());
  (void)ExpandNamePlaceholdersFmt(text, locales[mode % 3], count, at);
  (void)ExpandFolderPlaceholders(text);
  (void)CutPlaceholderPath(text);
  return 0;
}
