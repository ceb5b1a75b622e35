#pragma once
#include "ui/lists/List.h"
