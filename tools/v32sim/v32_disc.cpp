/*
 * Puts together in memory the named files of one complete campaign: pictures, terrain and objects
 * from v32_scene, and the mission, sounds, fonts and panels from their own writers. disc_mission
 * describes the mission, v32_disc_campaign turns it into bytes beside its terrain and world, and
 * v32_disc packs those members into a volume, with a map of their offsets, behind the loose files.
 * Where a writer's empty result is checked, it ends the work with an empty list, and the caller's
 * error string is the one handed to that writer.
 */
#include "tools/v32sim/v32_disc.h"

#include "tools/v32sim/aa_writer.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/model_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/terrain_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "tools/v32sim/volume_builder.h"
#include "v32sim/files/volume_key.h"

namespace tools {

namespace {

// The product is taken as size_t, since two large 16-bit sides would overflow an int.
BitmapPicture filled(uint16_t w, uint16_t h, uint8_t colour) { return {w, h, Bytes(size_t(w) * h, colour)}; }

// Compares names exactly, upper and lower case included, and gives null when none matches. The
// callers below use the result at once, so the names they ask for must be the ones v32_scene
// gives. The pointer is into the caller's list and lasts only as long as that.
const SceneFile* find(const std::vector<SceneFile>& files, const std::string& name) {
    for (const SceneFile& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

// The panels' colour set: index n is colour 64 + n.
Bytes panel_colours() {
    // Entry 0 is colour 15 and the loop adds 64 to 119 behind it, so entry 1 is 64 and entry 56 is
    // 119. That makes the 57 numbers that panel_colour_set_file expects; with another count it
    // would return nothing.
    std::vector<int> set = {15};
    for (int n = 0; n < 56; ++n) set.push_back(64 + n);
    return panel_colour_set_file(set);
}

// The panels' pictures: 6 and 7 the exit icon up and pressed, 8 the frame
// corner, 9 the slider knob, 10 the frame background, 11 the pointer.
std::vector<BitmapPicture> panel_pictures() {
    // Six pictures of one pixel fill the places 0 to 5, so that the exit icon lands on 6. A
    // picture is known by its place, so the order of the lines below must stay.
    std::vector<BitmapPicture> p(6, filled(1, 1, 1));
    p.push_back(filled(24, 26, 100));
    p.push_back(filled(24, 26, 102));
    p.push_back(filled(6, 5, 104));
    p.push_back(filled(8, 10, 105));
    p.push_back(filled(129, 12, 107));
    p.push_back(filled(5, 5, 15));
    return p;
}

// A full screen of two colours in bands, for the pictures between the
// flights.
Bytes banded(uint8_t a, uint8_t b, int band) {
    Bytes px(64000);
    // The cells are band rows high and twice as many pixels wide, and the colour changes with each
    // step across or down. With band 20, the pixel (0, 0) gives 0 + 0, even, and takes b; (40, 0)
    // gives 0 + 1, odd, and takes a. The value of band must not be 0.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px[size_t(y * 320 + x)] = (y / band + x / (band * 2)) % 2 ? a : b;
    return px;
}

}  // namespace

MissionDesc disc_mission() {
    MissionDesc m;
    const uint8_t active = 0x40;
    // A unit is known by its position in this list. The triggers, the map entries and the target
    // lists below repeat these numbers, so a unit put in the middle shifts every one of them.
    m.units = {
        {0x07, 76, 0, 0, 1},                                     // 0 the base
        {0x04, 31, 0, active, 1, 0, 0, 0, 0, -6000, 1200},       // 1 the player, in the air
        {0x10, 0, 0, active, 1, 0, 0, 0, 4000, 12000},           // 2, 3 T-72s
        {0x10, 0, 0, active, 1, 0, 0, 0, 4400, 12300},
        {0x16, 7, 0, active, 1, 0, 0x04, 0, -6000, 16000},       // 4 a missile site
        {0x00, 27, 0, active, 1, 0, 0, 0, 1500, 3000},           // 5 our M1
    };
    // The same three numbers as the last three of the player's unit.
    m.points = {{0, -6000, 1200}};
    m.routes = {{0, 0, 0, 0, 0}};
    // True only once unit 0, the base, is destroyed, so the name holds for as long as the base
    // stands.
    const uint16_t never = m.trigger("destroyed 0");
    m.route_plans = {{1, m.list({never}), 0}};
    const uint16_t tanks = m.trigger("and(destroyed 2, destroyed 3)");
    const uint16_t site = m.trigger("destroyed 4");
    const uint16_t lost = m.trigger("destroyed 5");
    // The or of the three level triggers is used where an entry needs a condition but should not
    // be held back by one: the radio event, the briefing and the results.
    const uint16_t always = m.trigger("or(level0, level1, level2)");
    const uint16_t go = m.message("%C, THIS IS TOWER.\nTWO TANKS NORTH OF THE RUNWAY.");
    const uint16_t tanks_won = m.message("BOTH TANKS DESTROYED. GOOD WORK, %C.");
    const uint16_t site_won = m.message("THE MISSILE SITE IS DOWN, %C.");
    const uint16_t lost_message = m.message("OUR M1 IS LOST.");
    // Each goal pairs its own success trigger with the shared trigger lost, so the loss of unit 5
    // counts against both goals at once.
    m.goals = {{tanks, lost, tanks_won, lost_message, 1500}, {site, lost, site_won, lost_message, 1500}};
    // The message number goes into the list with its top bit set. The or yields an int, hence the
    // cast back to 16 bits.
    m.events = {{1, always, m.list({uint16_t(0x8000 | go)})}};
    // The last number of an entry is the unit it tells about: 2 the first tank, 4 the missile
    // site, 5 the M1.
    m.map_entries = {{1, 'A', 1, 0, m.text("ENEMY ARMOUR\\NORTH OF THE RUNWAY"), 2},
                     {1, 'B', 1, 0, m.text("MISSILE SITE\\ON THE HILL ROAD"), 4},
                     {1, 'C', 1, 0, m.text("OUR M1\\GUARDING THE RUNWAY"), 5}};
    m.header = {0, 0, 0, {0, 1}};
    // The second number of a pair tells what the first one is: 0 a trigger, 1 a single text, 2 a
    // set of three texts. A text stands after the trigger it belongs to, so the order of the pairs
    // matters here and in both debriefing lists.
    m.briefing = {{always, 0},
                  {m.text("MISSION 1: RUNWAY WATCH\\DESTROY THE TWO TANKS\\AND THE MISSILE SITE."), 1},
                  {m.text("OUR M1 GUARDS THE RUNWAY.\\DO NOT LOSE IT."), 1}};
    m.debrief_display = {{m.texts({"A POOR DAY, %C.", "A GOOD DAY, %C.", "AN EXCELLENT DAY, %C!"}), 2},
                         {tanks, 0},
                         {m.text("THE TANKS ARE DESTROYED."), 1},
                         {site, 0},
                         {m.text("THE MISSILE SITE IS DESTROYED."), 1}};
    m.debrief_results = {{always, 0},
                         {m.texts({"MISSION FAILED", "MISSION COMPLETE", "MISSION COMPLETE - OUTSTANDING"}), 2},
                         {tanks, 0},
                         {m.text("TANKS DESTROYED"), 1},
                         {site, 0},
                         {m.text("MISSILE SITE DESTROYED"), 1}};
    // The two goal triggers fill the first places and -1 marks the other two as empty, which is
    // why the numbers are signed.
    m.outcomes = {int16_t(tanks), int16_t(site), -1, -1};
    m.enemy_targets = {1, 5};
    m.friendly_targets = {2, 3, 4};
    return m;
}

std::vector<SceneFile> v32_disc_campaign(std::string* error) {
    const std::vector<SceneFile> scene = v32_scene(error);
    // This check must come before the calls of find, whose result is used without a test for null.
    if (scene.empty()) return {};
    std::array<uint8_t, 7> terrain{};
    terrain.fill(uint8_t(kDiscTerrain));
    const std::string t = std::to_string(kDiscTerrain);
    std::vector<SceneFile> files;
    files.push_back({"cmpinf.dat", campaign_info_file(terrain, {2, 2, 2}, {63, 63, 63})});
    files.push_back({"s" + std::to_string(kDiscMission) + ".sss", mission_file(mission_stream(disc_mission()))});
    // The member's name follows kDiscTerrain, but the scene's t3.dat and w3.wld are fixed names:
    // another terrain number would rename the two members and leave their contents as they are.
    files.push_back({"trr" + t + "V32.TBL", find(scene, "t3.dat")->bytes});
    files.push_back({"w" + t + ".wld", find(scene, "w3.wld")->bytes});
    files.push_back({"hulkinf.dat", hulk_file({{int16_t(kDiscTerrain), {}}})});
    return files;
}

std::vector<SceneFile> v32_disc(std::string* error) {
    const std::vector<SceneFile> scene = v32_scene(error);
    if (scene.empty()) return {};
    std::vector<SceneFile> files;
    files.push_back({"vmcode.ovl", vmcode_file(vmcode_default())});
    files.push_back({"sxcode.ovl", sxcode_file(sxcode_default())});
    files.push_back({"sounds.sng", song_file(effect_songs())});
    files.push_back({"fighter.sng", song_file({fighter_song()})});
    // Round brackets make SOUND_RANGES copies of 400; with braces this would be a list of just two
    // numbers.
    files.push_back({"snd.dat", sound_ranges_file(std::vector<uint16_t>(SOUND_RANGES, 400))});
    for (const auto& [name, bytes] : start_up_fonts()) files.push_back({name, bytes});
    files.push_back({"player.dat", player_file("pete MITCHELL")});
    // The panels' colour set, palette and pictures.
    files.push_back({"esimovl.dat", panel_colours()});
    // One palette serves the panels, the cockpit and all the pictures between the flights, so a
    // colour changed in the scene changes in each of them.
    const Bytes palette = find(scene, "scene.pal")->bytes;
    files.push_back({"epart.pal", palette});
    const Bytes panel = bitmap_set_file(panel_pictures(), {}, error);
    if (panel.empty()) return {};
    files.push_back({"epart.bmp", panel});
    // The colour tables, the aircraft, the AA sites.
    files.push_back({"shades.dat", find(scene, "shades.tab")->bytes});
    // Each entry holds its own index, so a lookup through this table leaves a colour as it is. The
    // counter is an int because a byte could never reach 256 to end the loop.
    Bytes identity(256);
    for (int i = 0; i < 256; ++i) identity[size_t(i)] = uint8_t(i);
    files.push_back({"tid.dat", identity});
    files.push_back({"MODEL.DAT", model_file(our_model())});
    files.push_back({"AA.DAT", aa_file(our_aa())});
    // The cockpit: its palette (the main one), picture and panel sets.
    files.push_back({"eCP256.PAL", palette});
    files.push_back({"cp256.scr", find(scene, "cockpit.scr")->bytes});
    const Bytes ev = bitmap_set_file(std::vector<BitmapPicture>(8, filled(4, 4, 20)), {}, error);
    if (ev.empty()) return {};
    files.push_back({"ev.bmp", ev});
    files.push_back({"esntl256.BMP", find(scene, "esntl256.bmp")->bytes});
    files.push_back({"optnl256.BMP", find(scene, "optnl256.bmp")->bytes});
    // The pictures between the flights and their palettes: the briefing,
    // the scramble, the debriefing and the arming screen.
    struct Picture {
        const char* screen;
        const char* palette;
        uint8_t a, b;
    };
    const Picture pictures[] = {{"ebr256.scr", "eBR256.PAL", 40, 41},
                                {"scram256.scr", "SCRAM256.PAL", 42, 43},
                                {"EDBRF256.scr", "eDBRF256.PAL", 44, 45},
                                {"ewld256.scr", "eWLD256.PAL", 24, 20}};
    for (const Picture& p : pictures) {
        const Bytes screen = screen_file(banded(p.a, p.b, 20), ScreenLayers{}, error);
        if (screen.empty()) return {};
        files.push_back({p.screen, screen});
        files.push_back({p.palette, palette});
    }
    // The arming screen's store pictures (two a load code, then the
    // aircraft) and its pointers (the arrow, then one a code).
    std::vector<BitmapPicture> stores;
    // The colour repeats after nine pictures, so the two pictures of a load code are nine apart: 3
    // and 12 both have colour 123. The pointer for that code, at place 4, has the same colour.
    for (int k = 0; k < 18; ++k) stores.push_back(filled(10, 14, uint8_t(120 + k % 9)));
    stores.push_back(filled(40, 8, 7));
    std::vector<BitmapPicture> pointers = {filled(5, 5, 15)};
    for (int k = 0; k < 9; ++k) pointers.push_back(filled(8, 8, uint8_t(120 + k)));
    const Bytes s = bitmap_set_file(stores, {}, error), q = bitmap_set_file(pointers, {}, error);
    if (s.empty() || q.empty()) return {};
    files.push_back({"wload256.BMP", s});
    files.push_back({"ewld256.BMP", q});
    // The objects' shape set and the debriefing's song.
    files.push_back({"eshape.tbl", find(scene, "objects.dat")->bytes});
    files.push_back({"v32title.sng", song_file({title_song()})});
    files.push_back({"VOL1.MAP", disk_map(std::vector<uint8_t>(14, 1))});
    // The campaign's volume and its map.
    std::vector<VolumeMember> members;
    // The members' order here fixes the order of the offsets below.
    for (const SceneFile& f : v32_disc_campaign(error)) members.push_back({f.name, f.bytes, {}});
    if (members.empty()) return {};
    std::vector<uint32_t> offsets;
    // volume_file also fills offsets with the place of each member, so it has to run before the
    // map is built.
    files.push_back({"CMP1.VOL", volume_file(members, &offsets)});
    MapVolume map{"CMP1.VOL", {}};
    // Pairs each name's key with the offset at the same index. The keys are made with the same
    // positions that volume_map is given below; a lookup needs both to agree. The five names
    // already differ in their first four characters.
    for (size_t i = 0; i < members.size(); ++i)
        map.entries.push_back({vol_name_key(members[i].name.c_str(), kDiscKeyPositions), offsets[i]});
    files.push_back({"CMP1.RMF", volume_map(kDiscKeyPositions, {map})});
    return files;
}

}  // namespace tools
