// A program floor reaching host/.
#pragma once
#include "host/terminal.h"
