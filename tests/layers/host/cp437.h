// host reaching up into the emulated PC.
#pragma once
#include "pc/pc.h"
