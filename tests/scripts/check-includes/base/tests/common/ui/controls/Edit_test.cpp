#include "FocusChain.h"
#include "TestEnv.h"
#include "DialogDriver.h"
