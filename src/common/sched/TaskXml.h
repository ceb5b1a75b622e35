#pragma once
// Task files: a definition as a Task Scheduler 2.0 XML document (namespace
// http://schemas.microsoft.com/windows/2004/02/mit/task), written in the
// element order the Task Scheduler uses, stored as UTF-16LE with a byte-order
// mark, and read back from UTF-16 or UTF-8 whatever its XML declaration says.
#include "TaskDefinition.h"
#include "TaskSchedError.h"

#include <QByteArray>
#include <QString>

inline const QString kTaskNamespace = QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

// The document of a definition (with its XML declaration).
QString WriteTaskXml(const TTaskDefinition &Definition);
// The bytes of a task file: the byte-order mark and the document in UTF-16LE.
QByteArray EncodeTaskFile(const TTaskDefinition &Definition);

// Reads a document. Elements the definition does not know are passed over;
// a document that is no well-formed XML, has no Task root or holds a value of
// the wrong form raises ETaskSchedError (SCHED_E_MALFORMEDXML) naming the
// line and the element.
TTaskDefinition ReadTaskXml(const QString &Xml);
// The same from the bytes of a file: a byte-order mark decides the encoding,
// else UTF-16 is recognised by its NUL bytes, else UTF-8 is read; an encoding
// named in the declaration is not followed.
TTaskDefinition ReadTaskFileBytes(const QByteArray &Bytes);
// The text of a file's bytes as ReadTaskFileBytes decodes them.
QString DecodeTaskFileBytes(const QByteArray &Bytes);
