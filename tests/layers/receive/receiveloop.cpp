// A program floor reaching up into the top floor.
#include "app/dialogs.h"
