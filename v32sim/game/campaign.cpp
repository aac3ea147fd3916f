/*
 * Builds paths in the current campaign's directory and reads its record through them; each path
 * call overwrites the same buffer, so copy a result that must last.
 */
#include "v32sim/game/campaign.h"

#include "v32sim/files/color.h"
#include "v32sim/files/exchange.h"

#include <cstdio>
#include <cstring>

CampaignInfo campaign_info;

char* enh_campaign_path(const char* name) {
    static char path[64];
    std::snprintf(path, sizeof path, "CMP%d\\%s", int(control_prefs.campaign), name);
    return path;
}

void campaign_load_info() {
    std::memset(&campaign_info, 0, sizeof campaign_info);
    color_load_file(&campaign_info, sizeof campaign_info, 1, enh_campaign_path("cmpinf.dat"));
}
