// Clean: host may include any system header.
#pragma once
#include <termios.h>
