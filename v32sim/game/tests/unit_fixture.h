// The fixture of the unit tests: builder missions loaded as the flight
// loads them (drive C:, the shape tables set up), the pools and the
// units' frame state cleared, and frames run at a fixed scale.
#pragma once
#include "../../world/tests/shape_fixture.h"
#include "game_fixture.h"

#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/combat.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/route.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"
#include "v32sim/world/world.h"

#include <cstring>
#include <string>

namespace v32test {

class UnitTest : public GameOn<ShapeTest> {
protected:
    void reset() override {
        GameOn<ShapeTest>::reset();
        snario_free();
        mission_objects = nullptr;
        mission_object_count = 0;
        snario_mission_override = -1;
        campaign_info = CampaignInfo{};
        msg_queue_hook = [](const char*, int16_t, int16_t, int16_t) -> int16_t { return 1; };
        ac_start_hook = [](const LVec3*, int16_t) {};
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
        dobj_active_count = dobj_draw_count = 0;
        world_solid_count = 0;
        ter_table = nullptr;
        ter_count = 0;
        unit_shape_base = 1000;
        unit_frame_count = 0;
        unit_draw_callback = 0;
        std::memset(unit_lock_countdown, 0, sizeof unit_lock_countdown);
        std::memset(unit_reload_timer, 0, sizeof unit_reload_timer);
        time_reset();
        pyro_init();
        atk_scale_table();
        std::memcpy(random_table, random_table_initial, sizeof random_table);
        random_i = 24;
        random_j = 55;
        wpn_reset();
    }
    void halt() override {
        snario_free();
        msg_queue_hook = nullptr;
        ac_start_hook = nullptr;
        npc_hits_advance_hook = nullptr;
        atk_missile_unit_hook = nullptr;
        atk_launch_missile_hook = nullptr;
        aa_gun_hook = nullptr;
        atk_patrol_hook = nullptr;
        atk_fly_to_target_hook = nullptr;
        atk_fly_to_target_alt_hook = nullptr;
        gun_shell_test_hook = nullptr;
        pw_blast_test_hook = nullptr;
        rwr_symbol_hook = nullptr;
        sfx_play_hook = nullptr;
        npc_launch_at_player_hook = nullptr;
        ecm_pod_hook = nullptr;
        npc_weapon_vs_player_hook = nullptr;
        pw_update_weapon_hook = nullptr;
        pw_blast_clear_hook = nullptr;
        wpn_reset();
        dobj_active_count = dobj_draw_count = 0;
        GameOn<ShapeTest>::halt();
    }
    // Entry 0 a friendly base, entry 1 the player's aircraft at the origin.
    static tools::MissionDesc mission() {
        tools::MissionDesc m;
        m.units.push_back({0x07, 76, 0, 0, 1});
        m.units.push_back({0x04, 31, 0, 0x40, 1});
        m.points.push_back({});
        return m;
    }
    void load(const tools::MissionDesc& m) {
        put("GAME/CMP1/s0.sss", tools::mission_file(tools::mission_stream(m)));
        control_prefs.campaign = 1;
        sim_in.mission = 0;
        sim_in.skip_briefing = 1;
        snario_load();
        ASSERT_EQ(mission_object_count, int16_t(m.units.size()));
    }
    static MissionObject* unit(int n) { return &mission_objects[n]; }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            unit_update_all();
            ++unit_frame_count;
        }
    }
    // The next random16 draws give these values (each table word it reads
    // second is 0).
    static void draws(std::initializer_list<uint16_t> values) {
        std::memset(random_table, 0, sizeof random_table);
        int n = 0;
        for (uint16_t v : values) random_table[(random_j + n++) % 56] = v;
    }
    // The draws made since the count was taken (fewer than 56).
    static int drawn_since(uint16_t j0) { return (random_j + 56 - j0) % 56; }
    // One check of the unit on its own.
    static void check(int n) {
        unit_current = unit(n);
        unit_visibility_check();
    }
};

}  // namespace v32test
