/*
 * Holds the two music hooks, null at start: test before calling.
 */
#include "scriptplay/base/pending.h"

void (*adl_stop_hook)(int16_t) = nullptr;
void (*adl_reset_hook)() = nullptr;
