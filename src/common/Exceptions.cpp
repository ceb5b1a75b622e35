/*
 * Chooses by runtime type, so a base-class reference still yields EBvError's text.
 */
#include "Exceptions.h"

QString ExceptionMessage(const std::exception &e) {
  if (auto *own = dynamic_cast<const EBvError *>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}
