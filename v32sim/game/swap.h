// Volume sets and disk swapping: the campaign number selects a disk map
// VOL<n>.MAP (on which disk each resource volume lies) and an added volume
// map CMP<n>.RMF. When the volume layer meets a missing disk it asks for
// it here: an insert-disk box over the picture and a wait for a key or a
// button; run from a hard-disk copy whose directories are named after the
// disks, the current directory moves to the requested disk's instead.
#pragma once
#include <cstdint>

inline constexpr int SWAP_MAP_BYTES = 14;
// Byte i: the disk (0-9) of volume i; bit 7 set: a volume on no disk.
extern uint8_t swap_disk_map[SWAP_MAP_BYTES];
extern int16_t swap_current_set;   // -1 at start
extern int16_t swap_from_disks;    // -1 until asked, then 0 or 1
extern char swap_prompt_text[];    // "Please Insert V32 Disk #."
extern char swap_prompt_hint[];    // "Press a key when ready..."
extern char swap_disk_dir[];       // "..\V32DISK?"

void swap_select_volume(int16_t n);
void swap_request_disk(int16_t volume, const char* name);
int16_t swap_running_from_disks();
void swap_probe_disk();
void swap_prompt();
int16_t swap_any_input();

// The prompt's place: the rectangle saved under the box and put back.
inline constexpr int16_t SWAP_SAVE_X = 80, SWAP_SAVE_Y = 90, SWAP_SAVE_W = 168, SWAP_SAVE_H = 25;
