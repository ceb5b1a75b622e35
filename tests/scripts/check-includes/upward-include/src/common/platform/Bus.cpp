#include "platform/Bus.h"
#include "ui/forms/Dialog.h"
