#include "platform/Bus.h"
#include "platform/Log.h"
