#include "../common/ui/FocusChain.h"
