#pragma once
#include "platform/Bus.h"
