// The three small files between the front end and the simulator, all in
// the current directory, little-endian, with no header: CONTROL.PRF (the
// player's preferences, read at the start and written back at the end),
// SIM.IN (the mission hand-over, read at the start) and SIM.OUT (the
// result, written at the end: the record, then the debriefing lines).
// The layouts are plain records so that the builders of tools/ share them;
// the records live here, beneath the engine, which reads the campaign
// number, and the game reads and writes the files (game/prefs.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct ControlPrefs {
    uint8_t campaign;     // 1..3: the volume set and the campaign directory
    uint8_t video_mode;   // the video-mode code
    uint8_t sound_device;
    uint8_t sound_on;     // written back: the effects' state at the end
    uint8_t music_on;
    uint8_t joystick_on;  // written back: the joystick in use at the end
    uint8_t mouse_on;     // written back: the mouse usable at the end
} __attribute__((packed));
static_assert(sizeof(ControlPrefs) == 7);

inline constexpr int SIM_FLAGS = 25;

struct SimInRecord {
    int16_t play_mode;
    int16_t mission;
    int16_t unlimited_stores;
    int16_t level;        // 0..2
    int16_t invulnerable;
    uint8_t unused[15];
    uint8_t campaign_flags[SIM_FLAGS];
    uint8_t skip_briefing;
} __attribute__((packed));
static_assert(sizeof(SimInRecord) == 51);
static_assert(offsetof(SimInRecord, campaign_flags) == 25);
static_assert(offsetof(SimInRecord, skip_briefing) == 50);

struct SimOutRecord {
    int32_t score;        // 0..99990
    uint16_t result;      // 0 normal, 1 friendly losses, 2 aircraft destroyed
    uint16_t kills[8];    // enemy units destroyed by type category
    uint8_t line_count;   // debriefing lines after the record
    uint16_t text_bytes;  // their bytes, each line's NUL included
    uint8_t campaign_flags[SIM_FLAGS];
} __attribute__((packed));
static_assert(sizeof(SimOutRecord) == 50);
static_assert(offsetof(SimOutRecord, line_count) == 22);
static_assert(offsetof(SimOutRecord, text_bytes) == 23);
static_assert(offsetof(SimOutRecord, campaign_flags) == 25);

extern ControlPrefs control_prefs;
extern SimInRecord sim_in;
extern SimOutRecord sim_out;
