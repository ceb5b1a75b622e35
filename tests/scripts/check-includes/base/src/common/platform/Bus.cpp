#include "platform/Bus.h"
