#pragma once
// What a desktop launcher starts, as a desktop would read it: the file must
// pass desktop-file-validate, and its Exec line gives the program and its
// arguments.
#include "TestEnv.h"
#include "platform/WinShell.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace bvtest {

// The program and the arguments of the launcher File; a file that is not
// valid or has no Exec line fails the test and gives what could be read.
inline QStringList LauncherCommand(const QString &File) {
  const RunResult valid = run(QStringLiteral("desktop-file-validate"), {File});
  EXPECT_EQ(valid.exitCode, 0) << valid.out.constData() << valid.err.constData();
  const QString text = QString::fromUtf8(readFile(File));
  const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("(?m)^Exec=(.*)$")).match(text);
  QStringList argv;
  EXPECT_TRUE(exec.hasMatch() && ParseExecLine(exec.captured(1), argv)) << text.toStdString();
  return argv;
}

}  // namespace bvtest
