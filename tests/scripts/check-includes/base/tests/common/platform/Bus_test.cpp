#include "platform/Bus.h"
#include "TestEnv.h"
