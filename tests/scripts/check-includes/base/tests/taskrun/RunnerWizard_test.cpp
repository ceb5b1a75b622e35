#include "WizardTest.h"
#include "taskrun/Runner.h"
