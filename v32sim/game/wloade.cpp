#include "v32sim/game/wloade.h"

#include "v32sim/files/exchange.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/hooks.h"
#include "v32sim/world/time.h"

const WloadCode wload_codes[WLOAD_CODES] = {
    {"MAVERICKS", 3, WLOAD_MAVERICK, 3, 1},  {"MAVERICK", 1, WLOAD_MAVERICK, 1, 0},
    {"LGB", 1, WLOAD_LGB, 1, 1},             {"ROCKEYES", 3, WLOAD_ROCKEYE, 3, 1},
    {"DURANDAL", 1, WLOAD_DURANDAL, 1, 0},   {"ECM POD", 1, WLOAD_ECM_POD, 1, 0},
    {"SIDEWINDER", 2, WLOAD_SIDEWINDER, 2, 0}, {"ROCKEYE", -1, WLOAD_ROCKEYE, 1, 0},
    {"ROCKEYES", 2, WLOAD_ROCKEYE, 2, 1},    {"CLEAR", 0, -1, 0, 0},
};
const int16_t wload_unit_weight[WLOAD_KINDS] = {464, 1970, 476, 595, 650, 580, 2, 0, 0};
const uint8_t wload_station_class[WLOAD_STATIONS] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
const uint16_t wload_class_accepts[5] = {
    1u << 5 | 1u << 6,
    1u << 4 | 1u << 7,
    1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 7 | 1u << 8,
    1u << 1 | 1u << 2 | 1u << 4 | 1u << 7 | 1u << 8,
    1u << 2 | 1u << 3 | 1u << 4 | 1u << 7,
};
const int16_t wload_station_bounds[WLOAD_STATIONS] = {31, 61, 108, 142, 193, 238, 268, 298, 320};
const int16_t wload_presets[WLOAD_PRESETS][WLOAD_STATIONS] = {
    {6, 4, 0, 2, 3, 2, 0, 4, 5},
    {6, 7, 0, 2, 3, 2, 0, 7, 5},
    {6, 7, 0, 8, 3, 8, 0, 7, 5},
    {6, 4, 0, 2, 2, 2, 0, 4, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};

int16_t wload_station_code[WLOAD_STATIONS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
int16_t wload_station_stores[WLOAD_STATIONS];
int16_t wload_counts[WLOAD_KINDS];
uint16_t wload_total_weight = 0;
int16_t wload_choice = 0;
int16_t wload_mission_preset = 0;
uint8_t wload_leave = 0, wload_first_frame = 0;

namespace {

bool mirrored(int16_t code) { return code >= 0 && code < WLOAD_CODES && wload_codes[code].mirrored; }

void recount() { wload_total_weight = wload_total(wload_counts); }

void drop_hook() { wload_drop_unfit(); }

}  // namespace

int16_t wload_station_at(int16_t x) {
    for (int16_t n = 0; n < WLOAD_STATIONS; ++n)
        if (wload_station_bounds[n] > x) return n;
    return WLOAD_STATIONS - 1;
}

int16_t wload_accepts(int16_t station, int16_t code) {
    if (station < 0 || station >= WLOAD_STATIONS || code < 0 || code >= WLOAD_CODES) return 0;
    return (wload_class_accepts[wload_station_class[station]] >> code) & 1 ? 1 : 0;
}

int16_t wload_ecm_elsewhere(int16_t station) {
    for (int16_t n = 0; n < WLOAD_STATIONS; ++n)
        if (n != station && wload_station_code[n] == WLOAD_ECM_CODE) return 1;
    return 0;
}

int16_t wload_place(int16_t n) {
    if (n < 0 || n >= WLOAD_STATIONS) return 0;
    const int16_t c = wload_choice;
    if (c == WLOAD_CLEAR) {
        wload_clear_station(n);
        return 1;
    }
    if (!wload_accepts(n, c) || (c == WLOAD_ECM_CODE && wload_ecm_elsewhere(n))) return 0;
    if (mirrored(c) || mirrored(wload_station_code[n])) wload_station_code[8 - n] = c;
    wload_station_code[n] = c;
    recount();
    return 1;
}

void wload_clear_station(int16_t n) {
    if (n < 0 || n >= WLOAD_STATIONS) return;
    if (mirrored(wload_station_code[n])) wload_station_code[8 - n] = WLOAD_EMPTY;
    wload_station_code[n] = WLOAD_EMPTY;
    recount();
}

void wload_preset(int16_t n) {
    if (n < 0 || n >= WLOAD_PRESETS) n = WLOAD_PRESETS - 1;
    for (int16_t s = 0; s < WLOAD_STATIONS; ++s) wload_station_code[s] = wload_presets[n][s];
    recount();
}

uint16_t wload_total(int16_t* counts) {
    for (int16_t k = 0; k < WLOAD_KINDS; ++k) counts[k] = 0;
    for (int16_t s = 0; s < WLOAD_STATIONS; ++s) {
        const int16_t code = wload_station_code[s];
        if (code < 0 || code >= WLOAD_CLEAR) {
            wload_station_stores[s] = 0;
            continue;
        }
        const WloadCode& w = wload_codes[code];
        if (w.stores >= 0) wload_station_stores[s] = w.stores;
        counts[w.kind] = int16_t(counts[w.kind] + w.added);
    }
    // One ECM pod for the aircraft.
    if (counts[WLOAD_ECM_POD] > 1) counts[WLOAD_ECM_POD] = 1;
    counts[WLOAD_GUN] = WLOAD_FIXED_ROUNDS;
    counts[WLOAD_CHAFF] = WLOAD_FIXED_CHAFF;
    counts[WLOAD_FLARE] = WLOAD_FIXED_FLARES;
    return wload_weight(counts);
}

uint16_t wload_weight(const int16_t* counts) {
    uint16_t w = 0;
    for (int16_t k = 0; k < WLOAD_KINDS; ++k) w = uint16_t(w + counts[k] * wload_unit_weight[k]);
    return w;
}

int16_t wload_take_store(int16_t kind) {
    if (sim_in.unlimited_stores) return 1;
    if (kind < 0 || kind >= WLOAD_KINDS) return 0;
    const int16_t before = wload_counts[kind];
    const int16_t take = kind == WLOAD_GUN ? time_scale_dither(WLOAD_GUN_BURST) : 1;
    wload_counts[kind] = int16_t(before > take ? before - take : 0);
    return before;
}

void wload_drop_unfit() {
    int16_t station = -1;
    if (dmg_percent[1] < 66) station = dmg_percent[1] < 33 ? 1 : 0;
    if (dmg_percent[0] < 66) station = dmg_percent[0] < 33 ? 7 : 8;
    if (station < 0) return;
    const int16_t code = wload_station_code[station];
    if (code >= 0 && code < WLOAD_CLEAR) {
        const WloadCode& w = wload_codes[code];
        int16_t& c = wload_counts[w.kind];
        c = int16_t(c > w.added ? c - w.added : 0);
    }
    wload_station_code[station] = WLOAD_EMPTY;
    wload_station_stores[station] = 0;
    wload_total_weight = wload_weight(wload_counts);
}

void wload_fill_stocks() {
    for (int16_t& c : wload_counts) c = WLOAD_UNLIMITED_STOCK;
}

void wload_bind_hooks() {
    wload_fill_stocks_hook = wload_fill_stocks;
    wload_preset_hook = wload_preset;
    wload_drop_unfit_hook = drop_hook;
}
