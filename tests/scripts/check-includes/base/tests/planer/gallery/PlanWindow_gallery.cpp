#include "planer/ui/PlanWindow.h"
#include "FocusChain.h"
