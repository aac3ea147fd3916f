// Tile-map items: the input is four bytes (a target cell for the walker,
// an action for the second object, the mouse point's cell) and the item
// (30000 of the ".EXT" file), loaded by operation 80 with a sample among
// its sounds into a grid at variable 100, in a script holding a picture,
// its rectangles, an animation layer and a static layer of scenery. Three
// objects are put on the map (walking, walking after the mouse, playing
// in place), sent to their targets, switched and placed by operations 85
// and 86, stepped through the update pass for a bounded number of passes
// and freed with the map. Items the loader refuses by its fatal error (a
// cell size of 0, more than 40 columns, more map objects than objects)
// are left out here; short items leave no map.
#include "video_harness.h"

#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tilemap.h"
#include "scriptplay/script/tot.h"
#include "tools/scriptplay/scene_writer.h"
#include "tools/scriptplay/tot_assembler.h"
#include "xop_operands.h"

#include "pc/core/memory.h"

#include <cstring>
#include <string>

namespace {

constexpr int kObjects = 3;
constexpr int kPasses = 60;
// The grid at variable 100 with room for 200 rows of 40 bytes.
constexpr uint32_t kVarsBytes = 400 + 40 * 200 + 400;

std::string fixed_data() {
    const tools::Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}});
    using tools::AnimPiece;
    tools::SceneAnimation walk{0, 0, 0, 1, 0, 1, {{AnimPiece{1, 0, 0, 0}}, {AnimPiece{1, 1, 2, -2}}, {AnimPiece{1, 0, 1, 0}}}};
    tools::SceneAnimation stand{0, 5, 5, 0, 0, 0, {{AnimPiece{1, 1, 0, 0}}}};
    tools::ScenePiece p;
    p.elements = {{1, 1, 3, 8, 8, 0}, {1, 0, 7, 40, 60, 1}};
    return "res pixels 11112222 11112222 11112222 11112222\n" + tools::res_line(rects) + "\n" +
           tools::res_line(tools::write_anim_layer({walk, stand})) + "\n" +
           tools::res_line(tools::write_static_layer({p})) + "\nres snd 8000 200\n";
}

// What the loader refuses with its fatal error.
bool refused(const uint8_t* item, size_t n) {
    if (n < 6) return false;
    const unsigned width = item[0] == 3 ? 640 : 320;
    const unsigned cw = unsigned(item[2] | item[3] << 8), ch = item[4];
    if (cw == 0 || ch == 0 || width / cw > 40) return true;
    const size_t waypoints = item[0] == 1 ? 40 : item[1];
    size_t p = 6 + size_t(width / cw) * (200 / ch) + 3 * waypoints;
    // Items too short to say how many map objects they hold are left out
    // too: the load may read the object count from past the item's end
    // inside its memory block.
    for (int list = 0; list < 2; ++list) {
        if (p + 2 > n) return true;
        p += 2 + 14 * size_t(item[p] | item[p + 1] << 8);
    }
    p += 28;
    return p + 2 > n || unsigned(item[p] | item[p + 1] << 8) > kObjects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 4 || len > 12000) return 0;
    fuzz_sp::boot_once();
    const uint8_t* item = data + 4;
    const size_t n = len - 4;
    if (refused(item, n)) return 0;
    const int tx = data[0] % 42, ty = data[1] % 42, action = data[2] % 102;
    const std::string code =
        "xop 16 0 ; 2 ; 1 8 4 0\nxop 26 0 ; bg -1 ; 3 ; 1 8 4 0\nxop 20 0 0 320 200 3 ; v:10 ; v:20 ; s:30\n"
        "xop 80 v:100 ; 30000 ; 4 ; 4\nxop 29 0 ; 0\n"
        "xop 23 0 ; 1 ; 1 ; 0 ; 0 ; 0 ; 100 ; 0 ; 0 ; 0 ; 0 ; 2 ; 0 ; 0\n"
        "xop 23 1 ; 2 ; 2 ; 0 ; 8 ; 0 ; 100 ; 0 ; 0 ; 0 ; 0 ; 0 ; 0 ; 0\n"
        "xop 23 2 ; 1000 ; 1000 ; 0 ; 30 ; 0 ; 101 ; 0 ; 0 ; 0 ; 0 ; 2 ; 0 ; 0\n"
        "xop 82 " + std::to_string(tx) + " ; " + std::to_string(ty) + " ; 0\n"
        "xop 85 2 ; " + std::to_string(action) + " ; 1\nxop 85 1 ; " + std::to_string(action) + " ; 11\n"
        "xop 86 1 ; " + std::to_string(ty) + " ; " + std::to_string(tx) + " ; " + std::to_string(action) + "\n"
        "xop 83 v:60 ; v:61 ; 0";
    const std::string src = "name GAME\nheader vars=100 elem=8 version=3\nmain start\n" + fixed_data() + "ext" +
                            fuzz_sp::hex_item(item, n) + "\nstart:\nblock {\n" + code + "\n}\n";
    tools::TotFiles f;
    std::string error;
    if (!tools::assemble_tot(src, &f, &error)) abort();
    fuzz_sp::write_host("GAME.TOT", f.tot.data(), f.tot.size());
    fuzz_sp::write_host("GAME.EXT", f.ext.data(), f.ext.size());
    fuzz_sp::start_input();
    snd_slots_clear();
    snd_play_table = nullptr;
    lay_reset();
    tile_layer_first = tile_layer_second = -1;
    tile_grid = nullptr;
    memset(pic_slots, 0, sizeof pic_slots);
    memset(pic_bands, 0, sizeof pic_bands);
    memset(pic_band_height, 0, sizeof pic_band_height);
    scr_rects_held = 0;
    scr_dirty_count = 0;
    pal_current = nullptr;
    hot_mouse_x = int16_t((data[3] & 15) * 20);
    hot_mouse_y = int16_t((data[3] >> 4) * 12);
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        display_mode = 19;
        colour_count = 256;
        pic256_on = 1;
        pal_current = pal_startup_create(19);
        pic_slots[PIC_SCREEN] = vid_surface_create(19, 320, 200, 0);
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        tot_load_scene("game.tot");
        script_vars_size = kVarsBytes;
        script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
        if (script_base && script_vars) {
            memset(script_vars, 0, script_vars_size);
            fuzz_sp::reset_executor(4000);
            script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
            scr_exec_blocks();
            fuzz_sp::reset_executor(4000);
            // The second object follows the mouse.
            if (obj_table && obj_count > 1) {
                pc::mem_at(obj_table[1].state)[17] = 1;
                fuzz_sp::run_xop({-1, -1, 1}, xop_obj_target);
            }
            for (int k = 0; k < kPasses; ++k) obj_update_all();
            tile_map_free();
            if (tile_waypoints || tile_map_loaded()) __builtin_trap();
            for (int j = 0; j < obj_count; ++j)
                if (tile_actions(obj_table[j])) __builtin_trap();
            lay_free_all();
            for (int16_t i = 0; i < 20; ++i) pic_slot_free(i);
            snd_slots_free(0);
        }
    }
    tile_map_free();
    fuzz_sp::reset_executor(4000);
    snd_slots_clear();
    snd_play_table = nullptr;
    script_pos = nullptr;
    script_vars = nullptr;
    script_vars_size = 0;
    script_base = nullptr;
    script_end = nullptr;
    tot_texts = tot_resources = tot_ext_index = nullptr;
    tot_ima = nullptr;
    tot_ext_handle = -1;
    obj_table = nullptr;
    tile_grid = nullptr;
    memset(pic_slots, 0, sizeof pic_slots);
    pal_current = nullptr;
    fuzz_sp::end_input();
    return 0;
}
