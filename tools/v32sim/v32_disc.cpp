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

BitmapPicture filled(uint16_t w, uint16_t h, uint8_t colour) { return {w, h, Bytes(size_t(w) * h, colour)}; }

const SceneFile* find(const std::vector<SceneFile>& files, const std::string& name) {
    for (const SceneFile& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

// The panels' colour set: index n is colour 64 + n.
Bytes panel_colours() {
    std::vector<int> set = {15};
    for (int n = 0; n < 56; ++n) set.push_back(64 + n);
    return panel_colour_set_file(set);
}

// The panels' pictures: 6 and 7 the exit icon up and pressed, 8 the frame
// corner, 9 the slider knob, 10 the frame background, 11 the pointer.
std::vector<BitmapPicture> panel_pictures() {
    std::vector<BitmapPicture> p(6, filled(1, 1, 1));
    p.push_back(filled(24, 26, 100));
    p.push_back(filled(24, 26, 102));
    p.push_back(filled(6, 5, 104));
    p.push_back(filled(8, 10, 105));
    p.push_back(filled(129, 12, 107));
    p.push_back(filled(5, 5, 15));
    return p;
}

}  // namespace

std::vector<SceneFile> v32_disc_campaign(std::string* error) {
    const std::vector<SceneFile> scene = v32_scene(error);
    if (scene.empty()) return {};
    std::array<uint8_t, 7> terrain{};
    terrain.fill(uint8_t(kDiscTerrain));
    const std::string t = std::to_string(kDiscTerrain);
    std::vector<SceneFile> files;
    files.push_back({"cmpinf.dat", campaign_info_file(terrain, {2, 2, 2}, {63, 63, 63})});
    files.push_back({"s" + std::to_string(kDiscMission) + ".sss", mission_file(mission_stream(battle_mission()))});
    files.push_back({"trr" + t + "V32.TBL", find(scene, "t3.dat")->bytes});
    files.push_back({"w" + t + ".wld", find(scene, "w3.wld")->bytes});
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
    files.push_back({"snd.dat", sound_ranges_file(std::vector<uint16_t>(SOUND_RANGES, 400))});
    for (const auto& [name, bytes] : start_up_fonts()) files.push_back({name, bytes});
    files.push_back({"player.dat", player_file("pete MITCHELL")});
    // The panels' colour set, palette and pictures.
    files.push_back({"esimovl.dat", panel_colours()});
    const Bytes palette = find(scene, "scene.pal")->bytes;
    files.push_back({"epart.pal", palette});
    const Bytes panel = bitmap_set_file(panel_pictures(), {}, error);
    if (panel.empty()) return {};
    files.push_back({"epart.bmp", panel});
    // The colour tables, the aircraft, the AA sites.
    files.push_back({"shades.dat", find(scene, "shades.tab")->bytes});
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
    files.push_back({"VOL1.MAP", disk_map(std::vector<uint8_t>(14, 1))});
    // The campaign's volume and its map.
    std::vector<VolumeMember> members;
    for (const SceneFile& f : v32_disc_campaign(error)) members.push_back({f.name, f.bytes, {}});
    if (members.empty()) return {};
    std::vector<uint32_t> offsets;
    files.push_back({"CMP1.VOL", volume_file(members, &offsets)});
    MapVolume map{"CMP1.VOL", {}};
    for (size_t i = 0; i < members.size(); ++i)
        map.entries.push_back({vol_name_key(members[i].name.c_str(), kDiscKeyPositions), offsets[i]});
    files.push_back({"CMP1.RMF", volume_map(kDiscKeyPositions, {map})});
    return files;
}

}  // namespace tools
