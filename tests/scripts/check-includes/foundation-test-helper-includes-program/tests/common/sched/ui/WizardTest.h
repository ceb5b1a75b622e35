#pragma once
#include "DialogDriver.h"
#include "sched/ui/Wizard.h"
#include "taskrun/Runner.h"
