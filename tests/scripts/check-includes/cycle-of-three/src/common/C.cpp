#include "C.h"
#include "A.h"
