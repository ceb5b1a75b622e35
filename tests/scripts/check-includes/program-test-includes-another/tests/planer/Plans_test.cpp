#include "planer/Plans.h"
#include "taskrun/Runner.h"
