// Our video drivers, native code behind the slot table: the 256-colour
// driver on mode 13h ("vga256") and the recording driver ("recorder"),
// which logs every call and then draws as the 256-colour driver. The far
// call to offset 0 of a loaded image reaches them through vd_enter; the
// image's header names the driver (video_driver_design.md).
#pragma once
#include "v32sim/engine/video_driver.h"

#include <cstdint>

inline constexpr char VD_MAGIC[4] = {'V', 'D', 'R', 'V'};
inline constexpr uint8_t VD_VERSION = 1;
inline constexpr uint16_t VD_TABLE = 0x10;     // the entry table in the image
inline constexpr uint16_t VD_MARKS = 0xB0;     // the 40 entry marks
inline constexpr uint16_t VD_MIN_IMAGE = 336;  // header, table and marks
inline constexpr int VD_NAME = 8;

struct BuiltinVideoDriver {
    const char* name;
    DriverEntry slots[GR_SLOTS];  // null: the slot returns at once
    void (*enter)(DrawState* state, const DriverServiceTable* services);
};

// The driver an image's header names, or null.
const BuiltinVideoDriver* vd_find(const uint8_t* image);
// The far call to offset 0 of the image at seg: the driver sets up and
// writes its table into the image; the table's far address, null when the
// image names none of our drivers.
pc::FarPtr vd_enter(uint16_t seg, DrawState* state, const DriverServiceTable* services);
// The native routine behind a far entry of a loaded image; gr_null_entry
// for anything that is no entry mark of ours.
DriverEntry vd_resolve(pc::FarPtr entry);

// The recording driver's log: a line a call.
inline constexpr uint32_t VD_LOG_BYTES = 16384;
extern char vd_record_log[VD_LOG_BYTES];
extern uint32_t vd_record_length;
extern uint32_t vd_record_dropped;
void vd_record_clear();
