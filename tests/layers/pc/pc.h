// Clean: pc may include host and the system headers it needs.
#pragma once
#include <fcntl.h>

#include "host/terminal.h"
