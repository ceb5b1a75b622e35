#include "planer/Plans.h"
