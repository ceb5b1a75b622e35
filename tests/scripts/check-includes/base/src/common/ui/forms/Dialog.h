#pragma once
#include <QDialog>
#include "platform/Bus.h"
