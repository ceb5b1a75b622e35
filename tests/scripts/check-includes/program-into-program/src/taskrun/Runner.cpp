#include "taskrun/Runner.h"
#include "planer/Plans.h"
