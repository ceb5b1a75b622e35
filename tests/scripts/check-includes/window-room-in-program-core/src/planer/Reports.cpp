#include "planer/Reports.h"
#include "ui/forms/Dialog.h"
