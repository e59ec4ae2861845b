// A folder inside a layer.
#pragma once
#include "host/terminal.h"
