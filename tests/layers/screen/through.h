// Passes host/ on to whoever includes it.
#pragma once
#include "host/leak.h"
