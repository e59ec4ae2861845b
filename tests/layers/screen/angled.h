// The same, in angle brackets.
#pragma once
#include <host/terminal.h>
