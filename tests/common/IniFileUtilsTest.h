#pragma once
// What the ini engine's reading and saving tests share: texts in the
// encodings other programs write.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

QByteArray utf16le(const QString &s) {
  return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// Converts UTF-8 text to another encoding with iconv, the way another program
// would have written the file.
QByteArray iconvFromUtf8(const QByteArray &utf8, const QString &to) {
  const bvtest::RunResult r = bvtest::run("iconv", {"-f", "UTF-8", "-t", to}, utf8);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return r.out;
}

const QString kGreeting = QString::fromUtf8("Grüße € – Œuvre");

}  // namespace
