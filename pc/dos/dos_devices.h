// DOS's character devices and the interrupt 2Fh multiplex dispatcher.
//
// Devices are found by name in every directory of every drive, with any
// extension ("NUL", "C:\GAMES\NUL.TXT"). The machine has NUL, CON, AUX,
// PRN, CLOCK$, COM1-COM4 and LPT1-LPT3 (AUX, COMn, PRN and LPTn take what
// is written and give nothing to read: this machine has no serial line or
// printer behind them). A driver of ours (a sound card's mixer device, for
// example) registers its own name; registrations belong to the process and
// are made again at every attach, like the resident handlers.
//
// Interrupt 2Fh: a driver registers its multiplex id (AH); the dispatcher
// gives it the call and, when no driver takes it, answers AL=0 ("not
// installed") to an installation check (AL=0) and leaves the other calls
// unchanged, as DOS does.
#pragma once
#include "pc/core/regs.h"

#include <cstdint>
#include <string>

namespace pc {

struct DeviceOps {
    // Bytes read into buf (0 at the end); null: nothing to read.
    uint16_t (*read)(void* ctx, uint8_t* buf, uint16_t count) = nullptr;
    // Bytes taken; null: everything is taken and dropped.
    uint16_t (*write)(void* ctx, const uint8_t* buf, uint16_t count) = nullptr;
    void* ctx = nullptr;
    // The device word of IOCTL 00h (bit 7, the device bit, is always set).
    uint16_t info = 0x80;
};

inline constexpr int kDeviceNameMax = 8;

// Registers (or replaces) a device; the name is upper-cased, at most 8
// characters of the 8.3 name set. Returns false for a bad name, a full
// table, or a name of the machine's own devices.
bool register_device(const char* name, const DeviceOps& ops);
void unregister_device(const char* name);

using MultiplexHandler = bool (*)(Regs& r);  // true: the call was the driver's
// One handler per id; false when the id is taken by another handler.
bool register_multiplex(uint8_t id, MultiplexHandler handler);
void unregister_multiplex(uint8_t id);

namespace dos_internal {

// Device numbers of the machine's own devices.
enum : int { kDevNul = 0, kDevCon = 1, kDevAux = 2, kDevPrn = 3, kDevClock = 4 };

// The device of a name (its base, before any '.'), or -1.
int find_device(const std::string& base_upper);
const char* device_name(int device);
uint16_t device_read(int device, uint8_t* buf, uint16_t count);
uint16_t device_write(int device, const uint8_t* buf, uint16_t count);
uint16_t device_info(int device);
bool device_valid(int device);
void register_devices_residents();  // the 2Fh dispatcher at its slot

} // namespace dos_internal

} // namespace pc
