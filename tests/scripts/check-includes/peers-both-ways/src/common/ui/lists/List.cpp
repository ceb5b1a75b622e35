#include "ui/lists/List.h"
#include "ui/input/Text.h"
