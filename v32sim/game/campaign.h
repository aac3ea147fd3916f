// The campaign: its directory CMP<c>\ (c the campaign of CONTROL.PRF) and
// its file cmpinf.dat, the terrain of each mission and the colour schemes'
// ground and sky.
#pragma once
#include "v32sim/game/snario.h"

#include <cstdint>

// CMP<c>\<name> in one static buffer (cut to fit).
char* enh_campaign_path(const char* name);
extern CampaignInfo campaign_info;
// The 19 bytes of cmpinf.dat; a missing or short file keeps zeros where
// nothing was read.
void campaign_load_info();
