#include "platform/Log.h"
#include "platform/Bus.h"
