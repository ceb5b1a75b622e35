#include "taskrun/Runner.h"
