#include "planer/Plans.h"
#include <QWidget>
