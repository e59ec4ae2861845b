// An extension other than .h.
#pragma once
#include "host/terminal.h"
