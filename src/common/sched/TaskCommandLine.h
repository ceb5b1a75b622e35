#pragma once
// The arguments of a task's program action are stored as one text. An
// argument is enclosed in double quotes when it is empty or holds a blank, a
// control character, a comma or a double quote (doubled inside); the runner
// splits the text back into exactly the same arguments, without a shell.
#include <QString>
#include <QStringList>

// One text of Arguments.
QString JoinTaskArguments(const QStringList &Arguments);
// The arguments of a stored text.
QStringList SplitTaskArguments(const QString &Text);

// The argument that the started program reads back as the option Word: "/"
// and the word, or a dash where the "/" would make a path of it
// ("-out/dir:x"), doubled where the word itself begins with one.
QString OptionArgument(const QString &Word);

// Text with one pair of enclosing Quote characters removed and doubled ones
// inside reduced to one; when that leaves nothing although Text is longer
// than two characters and enclosed in Quote, the text between the outer
// quotes. A text that does not begin with Quote is returned unchanged.
QString UnquotePath(const QString &Text, QChar Quote = u'"');
