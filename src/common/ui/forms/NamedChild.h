#pragma once
// Creating a form's controls by name: every control carries the name the
// suite gives it as its objectName, by which the form's code and the tests
// find it.
#include <QLatin1String>
#include <QWidget>

#include <utility>

// A new child of Parent named Name. Arguments before the parent go to the
// control's constructor first: NewChild<QLabel>(Box, "laTask", Tr("Task file:")).
template <class T, class... Args>
T *NewChild(QWidget *Parent, const char *Name, Args &&...CtorArgs) {
  auto *control = new T(std::forward<Args>(CtorArgs)..., Parent);
  control->setObjectName(QLatin1String(Name));
  return control;
}
