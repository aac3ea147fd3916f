// The flight simulator's files for our own campaign, from the writers:
// what the program reads from the start-up to the flight in the 256-colour
// video codes (5 and 8), as the install folder holds them. The campaign's
// own files (cmpinf.dat, the mission, its terrain table and world) are
// members of the volume CMP1.VOL that the added map CMP1.RMF lists, since
// the installer copies no subfolder.
#pragma once
#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/v32_scene.h"

#include <string>
#include <vector>

namespace tools {

// The mission and its terrain.
inline constexpr int kDiscMission = 1;
inline constexpr int kDiscTerrain = 3;
// The key positions of the campaign map.
inline constexpr int8_t kDiscKeyPositions[4] = {0, 1, 2, 3};

// Our mission: the aircraft in the air south of the runway, two enemy
// tanks north of it and a missile site as the goals, our M1 at the runway
// (its loss fails both), the map's entries with their route texts, the
// briefing and debriefing texts and the radio's, which name the pilot.
MissionDesc disc_mission();

// Every file, the folder's own first, then CMP1.VOL and CMP1.RMF. The
// exchange files (CONTROL.PRF, SIM.IN) are the front end's and are not
// among them. Empty, with the error, when a writer refuses its input.
std::vector<SceneFile> v32_disc(std::string* error);
// The members of CMP1.VOL by their names, for the tests.
std::vector<SceneFile> v32_disc_campaign(std::string* error);

}  // namespace tools
