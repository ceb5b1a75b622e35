#pragma once
#include "Strings.h"
