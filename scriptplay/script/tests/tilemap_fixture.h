// The fixture of the tile-map and walking tests: a scene of one animation
// layer of small squares, a static layer with one scenery piece, a sound,
// three objects and a tile map (item 30000, a sample item 30001) with its
// grid at variable 100. The script's main block sets all of it up when
// variable 99 is 0 and runs the phase of variable 99 otherwise, so that a
// test goes on with the same scene.
#pragma once
#include "scene_fixture.h"

#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tilemap.h"
#include "scriptplay/script/walk.h"

#include <array>
#include <vector>

namespace sptest {

using tools::Bytes;

class TileMapTest : public SceneFixture {
protected:
    // Animations of the layer; their frames are squares 0-3 (4 x 4) or the
    // 16 x 4 strip (rectangle 4).
    static constexpr uint8_t ANIM_WALK = 0, ANIM_STAND = 1, ANIM_TURN = 2, ANIM_ACT = 3, ANIM_BIG = 4,
                             ANIM_ACT2 = 5;
    static constexpr uint32_t GRID = 400;  // variable 100
    static constexpr uint32_t VARS_BYTES = 1600;

    void SetUp() override {
        SceneFixture::SetUp();
        snd_slots_clear();
        tile_layer_first = tile_layer_second = -1;
        hot_mouse_x = hot_mouse_y = 0;
    }
    void TearDown() override {
        tile_map_free();
        snd_slots_free(1);
        SceneFixture::TearDown();
    }

    static std::string scene_data() {
        const Bytes rects =
            tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}, {8, 11, 0, 3}, {12, 15, 0, 3}, {0, 15, 0, 3}});
        using tools::AnimPiece;
        auto frames = [](int n, uint8_t piece) {
            return std::vector<std::vector<AnimPiece>>(size_t(n), {AnimPiece{1, piece, 0, 0}});
        };
        const std::vector<tools::SceneAnimation> anims = {
            {0, 0, 0, 0, 0, 0, frames(4, 0)},   {0, 0, 0, 0, 0, 0, frames(1, 1)},
            {0, 0, 0, 0, 0, 0, frames(2, 2)},   {0, 50, 60, 5, 2, 0, frames(3, 3)},
            {0, 70, 80, 0, 0, 0, frames(1, 4)}, {0, 0, 0, 0, 0, 0, frames(2, 0)},
        };
        tools::ScenePiece scenery;
        scenery.elements = {{1, 4, 6, 98, 100, 0}};  // the strip at (98, 100), row 6
        std::string rows = "res pixels";
        for (int y = 0; y < 4; ++y) rows += " 1111222233334444";
        return rows + "\n" + tools::res_line(rects) + "\n" + tools::res_line(tools::write_anim_layer(anims)) + "\n" +
               tools::res_line(tools::write_static_layer({scenery})) + "\nres snd 8000 400\n";
    }
    static std::string objects_code() {
        return "xop 16 0 ; 2 ; 1 16 4 0\nxop 26 0 ; bg -1 ; 3 ; 1 16 4 0\n"
               "xop 20 0 0 320 200 3 ; v:10 ; v:20 ; s:30\n";
    }
    // The walker's actions: walking 0-7 and the cell kinds' moves, standing
    // 8, 9, 28, 29, turning 12-23, and three to play in place.
    static std::vector<tools::TileAction> walker_actions() {
        std::vector<tools::TileAction> a;
        for (uint8_t k : {0, 1, 2, 3, 4, 5, 6, 7, 26, 27, 38, 39, 40, 41, 42, 43}) a.push_back({k, 0, ANIM_WALK, {}});
        for (uint8_t k : {8, 9, 28, 29}) a.push_back({k, 0, ANIM_STAND, {}});
        for (uint8_t k = 12; k <= 23; ++k) a.push_back({k, 0, ANIM_TURN, {}});
        a.push_back({30, 0, ANIM_ACT, {}});
        a.push_back({31, 0, ANIM_BIG, {}});
        a.push_back({32, 0, ANIM_ACT2, {}});
        return a;
    }
    // Every cell walkable, no waypoints, one map object: the walker.
    static tools::TileMapSpec open_map(int width, uint16_t cell_width, uint8_t cell_height) {
        tools::TileMapSpec s;
        s.kind = width == 640 ? 3 : 0;
        s.cell_width = cell_width;
        s.cell_height = cell_height;
        const int columns = cell_width ? width / cell_width : 0, rows = cell_height ? 200 / cell_height : 0;
        s.cells.assign(size_t(columns * rows), 1);
        s.objects = {walker_actions()};
        return s;
    }
    static tools::TileMapSpec walker_map(int width = 320) { return open_map(width, 32, 20); }

    static uint8_t* vars_block() {
        if (!script_vars) {
            script_vars_size = VARS_BYTES;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            memset(script_vars, 0, script_vars_size);
        }
        return script_vars;
    }
    // The scene with the map (item 30000) and the sample item 30001: set
    // up, the map loaded by load, then code; each phase a later run.
    bool map_scene(const tools::TileMapSpec& spec, const std::string& code,
                   const std::vector<std::string>& phases = {}, const std::string& load = "xop 80 v:100 ; 30000") {
        tile_map_free();
        lay_free_all();
        lay_reset();
        snd_slots_free(0);
        // Variables 0 to 99 (the objects' fields among them) start cleared.
        memset(vars_block(), 0, GRID);
        const std::string data =
            scene_data() + tools::ext_line(tools::write_tile_map(spec)) + "\next snd 8000 300\n";
        std::string main = "if v:99 == 0 {\n" + objects_code() + load + "\n" + code + "\n}\n";
        for (size_t k = 0; k < phases.size(); ++k)
            main += "if v:99 == " + std::to_string(k + 1) + " {\n" + phases[k] + "\n}\n";
        return go(data, main);
    }
    static void phase(int k) {
        expr_var_put(4 * 99, 4, uint32_t(k));
        run();
    }
    static uint8_t* st(int j) { return script_vars + 4 * 30 + 32 * j; }
    // Operation 23 for object j in mode 100 on cell (x, y) with an action.
    static std::string place(int j, int x, int y, int action, int mode = 100, int depth = 0, int repeat = 0) {
        char b[160];
        std::snprintf(b, sizeof b, "xop 23 %d ; %d ; %d ; 0 ; %d ; 0 ; %d ; %d ; 0 ; 0 ; 0 ; %d ; 0 ; 0\n", j, x,
                      y, action, mode, depth, repeat);
        return b;
    }
    static void passes(int k) {
        for (int i = 0; i < k; ++i) obj_update_all();
    }
};

}  // namespace sptest
