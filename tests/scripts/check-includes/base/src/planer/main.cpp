#include <QApplication>
#include "planer/ui/PlanWindow.h"
