#include "ui/forms/Dialog.h"
