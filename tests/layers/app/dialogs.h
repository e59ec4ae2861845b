// Clean: the top floor.
#pragma once
#include "pc/pc.h"
