// The approach controller lives in the world layer, whose cameras smooth
// with it; this name stays for the game's users.
#pragma once
#include "v32sim/world/approach.h"
