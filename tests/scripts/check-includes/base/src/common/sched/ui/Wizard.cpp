#include "sched/ui/Wizard.h"
#include "sched/ui/WizardRun.h"
