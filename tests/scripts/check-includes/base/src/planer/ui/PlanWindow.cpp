#include "planer/ui/PlanWindow.h"
#include "ui/forms/Dialog.h"
