#pragma once
#include "C.h"
