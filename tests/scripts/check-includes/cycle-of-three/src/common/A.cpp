#include "A.h"
#include "B.h"
