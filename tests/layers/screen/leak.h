// A program header that reaches host/ through another header: the layer check must refuse it.
#pragma once
#include "screen/through.h"
