// The whole state of a game and the state file PIM.PIM that carries it
// from the control centre to the play program and back (a saved game holds
// the same bytes). The file is the 46 blocks of PimState in field order,
// little-endian, with no header and no padding: 1,976 bytes. Each block is
// read and written with its exact size; the record itself is never cast to
// bytes, so its layout in memory is the compiler's.
#pragma once
#include <cstdint>

// An object on orbit (12 bytes in the file).
struct OrbitObject {
    int16_t kind;         // -2 hidden, -1 free position, 0..3 satellite model, 4 storage, 5 station
    int16_t sat;          // satellite contract 0..31
    int16_t state;        // 3 OK, 2 minor breakdown, 1 major breakdown, 0 out of order
    int32_t launch_time;  // game second of the launch or the last repair
    int16_t malfunction;  // 0 mechanical, 1 communication, 2 computer
};

struct PimState {
    int32_t load_total;
    int32_t capital;
    int16_t hold_count;
    int16_t crew_count;
    int16_t launch_month[32];
    int16_t launch_year[32];
    uint8_t launch_open[32];
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t day;
    int16_t month;
    int16_t year;
    OrbitObject orbit_objects[64];
    int16_t hold_items[8];
    int16_t crew_items[2];
    int16_t orbit_of[25];
    int16_t orbit_pos[25];
    int16_t orbit_step[25];
    char date_text[15];
    int16_t frame_countdown;
    int16_t time_speed;
    int16_t life_support;
    int16_t orbit_energy;
    int16_t approach_energy;
    int16_t level;
    int16_t modules[32];
    int16_t module_type[32];
    int16_t sat_price[32];
    int16_t sat_divisor[32];
    int16_t sat_film[32];
    int16_t sat_income[32];  // read as unsigned by the income
    int16_t exp_price[6];
    int16_t exp_row2[6];
    int16_t rep_price[3];
    int16_t rep_cost[3];
    uint8_t reserved_byte;
    int16_t cargo[16];
    int16_t cargo_slots;
    int16_t used_items[128];
    int16_t used_count;
    int16_t cargo_months[16];
    int32_t cargo_stamp[16];
    int32_t launch_cost;
    int16_t exp_reward[6];
    int16_t best_rank;
};

// The program's one game.
extern PimState pim_state;

inline constexpr uint16_t PIM_FILE_SIZE = 1976;
// Objects 0 to 24 are on the map; 25 to 63 are carried as found.
inline constexpr int PIM_ORBIT_USED = 25;

// The state-file object, one per program.
struct PimFile {
    int16_t handle;         // -1: no file
    uint16_t size;          // the file's size when opened; 0 when created
    uint16_t position;
    uint8_t last_was_read;  // the last operation was a read (or none yet)
    uint8_t created;        // pim_open had to create the file
};
extern PimFile pim_file;

// Opens PIM.PIM for reading and writing, creating it when it is missing.
void pim_open(int16_t unused);
// A read past the file's size is fatal -38; the file is deleted first, so
// that an empty or short one does not stop every later start too.
void pim_read(void* buffer, uint16_t count);
// A write with no file, or one that stores fewer bytes than asked (a full
// disk), is fatal -38; a partial file is closed and deleted first.
void pim_write(const void* buffer, uint16_t count);
// Closes the file; deletes it when the last operation was a read (or none).
void pim_close();
void pim_delete();

// A reader's and a writer's whole calling order over pim_state: open, the
// 46 blocks, close. A bad state file (short, or breaking the invariants
// below) is deleted and ends the program with -38. orbit_step is left as
// read: the play program's entry clears it.
void pim_read_state();
void pim_write_state();

// The file's bytes of a state, and a state from them: only the blocks that
// count bytes cover whole are filled (a saved game may be short).
void pim_encode(const PimState& state, uint8_t out[PIM_FILE_SIZE]);
void pim_decode(PimState& state, const uint8_t* bytes, uint16_t count);
// The invariants a state must keep for the screens to index with it:
// hold_count 0..8, crew_count 0..2, cargo_slots 0..16, used_count 0..128,
// a -1 end mark within modules, orbit_of 0..4 and orbit_pos 0..399 for the
// objects on the map, a NUL within date_text.
bool pim_state_valid(const PimState& state);
