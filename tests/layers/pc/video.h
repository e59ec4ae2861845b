// pc reaching up into the top floor.
#pragma once
#include "app/dialogs.h"
