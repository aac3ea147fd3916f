// The scene engine's tests: the drawing fixture under the introduction's
// engine (its variant, scan converter and sprite placement), the
// processor class 0 (the 16-bit methods) unless a test names another, the
// scene engine's own state at its start values, and the files a scene
// needs written by our builders.
#pragma once
#include "orv/engine3d/actors.h"
#include "orv/engine3d/horizon.h"
#include "orv/engine3d/scene_draw.h"
#include "orv/engine3d/scene_scan.h"
#include "orv/engine3d/scene_world.h"
#include "orv/engine3d/tests/draw_fixture.h"
#include "tools/orv/orv_formats.h"

#include <string>
#include <vector>

namespace enginetest {

class SceneTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        static bool (*const start_hook)(int16_t, int16_t, Actor*) = scn_actor_event_hook;
        static void (*const start_blit)(GxSurface*, GxSurface*, int16_t, int16_t, int16_t, int16_t, int16_t,
                                        int16_t) = scn_sprite_blit_hook;
        scn_actor_event_hook = start_hook;
        scn_sprite_blit_hook = start_blit;
        scn_actors = SceneActors{};
        scn_current_sheet = nullptr;
        scn_sheet_name[0] = 0;
        scn_choose_engine();
        r3d_set_cpu_class(0);
    }
    void TearDown() override {
        scn_actors = SceneActors{};
        scn_current_sheet = nullptr;
        DrawTest::TearDown();
    }
    // name.RXY and name.CMP: the rectangles over a picture of 64 rows.
    void put_sheet(const std::string& name, const std::vector<tools::RxyEntry>& rects) {
        disk->put(name + ".RXY", tools::build_rxy(rects, 0x0102));
        tools::Bytes pixels(size_t(320) * 64, 3);
        disk->put(name + ".CMP", tools::encode_cmp(pixels));
    }
public:
    // A scene world of version 14 naming the models given, no instances.
    static tools::World3DFile scene_world(std::vector<std::string> names) {
        tools::World3DFile w;
        w.version = 14;
        w.names = std::move(names);
        return w;
    }
    static tools::World3DInstance instance(uint16_t name, uint8_t kind, int16_t class_id, int32_t x = 0,
                                           int32_t y = 0, int32_t z = 0) {
        tools::World3DInstance in;
        in.name = name;
        in.kind = kind;
        in.class_id = class_id;
        in.x = x;
        in.y = y;
        in.z = z;
        return in;
    }
};

}  // namespace enginetest
