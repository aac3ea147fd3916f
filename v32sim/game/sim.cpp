#include "v32sim/game/sim.h"

uint8_t sim_full_work_page = 0;
