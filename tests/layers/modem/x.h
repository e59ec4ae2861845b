// A folder the table does not know.
#pragma once
#include "host/terminal.h"
