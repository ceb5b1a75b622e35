#pragma once
#include "sched/ui/Wizard.h"
