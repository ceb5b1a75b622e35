#pragma once
#include <QWidget>
#include "planer/Plans.h"
