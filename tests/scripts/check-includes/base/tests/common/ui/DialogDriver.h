#pragma once
#include "ui/forms/Dialog.h"
