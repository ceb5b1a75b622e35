#include "platform/Bus.h"
#include "taskrun/Runner.h"
