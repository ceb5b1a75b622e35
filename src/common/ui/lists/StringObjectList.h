#pragma once
// A list of texts, each with an object of the caller's (a history entry with
// its record, a backup group's name with the group). The objects are values:
// an object the list is to own is put in as a shared pointer
// (QVariant::fromValue(std::shared_ptr<T>)), so that it lives exactly as long
// as some list or dialog still holds its entry, and no editor can leave the
// caller with a pointer to an object it has already freed.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TStringObject {
  QString Text;
  QVariant Object;  // invalid: the entry carries no object
};

using TStringObjectList = QList<TStringObject>;

inline QStringList StringObjectTexts(const TStringObjectList &list) {
  QStringList out;
  out.reserve(list.size());
  for (const TStringObject &e : list) out << e.Text;
  return out;
}

inline TStringObjectList ToStringObjectList(const QStringList &texts) {
  TStringObjectList out;
  out.reserve(texts.size());
  for (const QString &t : texts) out.append({t, QVariant()});
  return out;
}
