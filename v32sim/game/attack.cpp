#include "v32sim/game/attack.h"

#include "v32sim/world/camera.h"
#include "v32sim/world/time.h"

int16_t atk_reload_table[ATK_CLASSES] = {0, 24, 24, 18, 48, 48, 48, 48, 30, 18, 18, 12, 0, 0, 0, 0};

namespace {

constexpr int32_t RANGES[10][2] = {{0, 0},       {0, 2459},    {0, 1639},   {0, 4099},   {3280, 13123},
                                   {3280, 19685}, {327, 6561}, {327, 9842}, {327, 8202}, {0, 1639}};
constexpr int16_t LOCKS[8] = {0, 0, 0, 0, 24, 18, 2, 2};
constexpr int32_t ENGAGEMENT[9] = {8000, 8000, 6000, 8000, 11500, 5000, 5000, 0, 3000};
bool scaled;

}  // namespace

void atk_scale_table() {
    if (scaled) return;
    scaled = true;
    for (int16_t& r : atk_reload_table) r = int16_t(r * 256);
}

int32_t atk_range_min(uint8_t weapon_class) { return weapon_class < 10 ? RANGES[weapon_class][0] : 0; }
int32_t atk_range_max(uint8_t weapon_class) { return weapon_class < 10 ? RANGES[weapon_class][1] : 0; }
int16_t atk_lock_initial(uint8_t weapon_class) { return weapon_class < 8 ? LOCKS[weapon_class] : 0; }
int16_t atk_reload(uint16_t n) { return n < ATK_CLASSES ? atk_reload_table[n] : 0; }

int32_t atk_engagement_range(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    return k < 9 ? ENGAGEMENT[k] : 0;
}

int16_t atk_missile_hit(int32_t distance, int16_t speed) {
    if (distance >= 4 * int32_t(speed)) return 0;
    return distance <= time_scale_value(speed) ? 1 : 0;
}

int16_t atk_in_range() {
    const MissionObject* u = unit_current;
    if (u->shots <= 0) return 0;
    const MissionObject* t = reinterpret_cast<const MissionObject*>(r3_near(u->target));
    if (!t) return 0;
    const LVec3 a = *unit_position(u), b = *unit_position(t);
    return fx_dist2d(&a, &b) < atk_engagement_range(u) ? 1 : 0;
}

void atk_set_timer(uint16_t n) { unit_current->timer = atk_reload(n); }

int16_t atk_reload_tick() {
    MissionObject* u = unit_current;
    if (u->timer == 0) return 1;
    int16_t t = u->timer;
    time_count_down(&t);
    u->timer = t;
    return 0;
}
