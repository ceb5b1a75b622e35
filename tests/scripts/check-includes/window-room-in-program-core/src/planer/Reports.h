#pragma once
#include "planer/Plans.h"
