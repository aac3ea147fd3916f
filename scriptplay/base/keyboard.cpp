#include "scriptplay/base/keyboard.h"

uint8_t key_state[128];
