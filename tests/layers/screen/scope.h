// Clean: the PC names <fcntl.h>, which is the PC's business, not the screen's.
#pragma once
#include "pc/pc.h"
