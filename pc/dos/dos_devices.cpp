// DOS's character devices and the interrupt 2Fh multiplex dispatcher.
#include "pc/dos/dos_devices.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_files_internal.h"

#include <cstring>

namespace pc {

namespace {

// One entry of the device table. Its index is the device number that find_device returns and the
// read, write and info calls take, so entries never move while in use. An entry with own set can
// be neither replaced nor unregistered.
struct Device {
    char name[kDeviceNameMax + 1];
    DeviceOps ops;
    bool used;
    bool own;  // one of the machine's
};

// A count of 0 is how a read reports end of file, so programs reading these devices stop at once.
uint16_t nul_read(void*, uint8_t*, uint16_t) { return 0; }
// Claims the whole count though the bytes are dropped; a smaller answer would look like a full
// disk.
uint16_t take_all(void*, const uint8_t*, uint16_t count) { return count; }

// The console keeps the rest of a typed line between calls: after "AB" and Enter, a read of 3 gets
// A, B, CR and the next read gets the LF.
uint16_t con_read(void*, uint8_t* buf, uint16_t count) {
    return dos_internal::console_read_line(buf, count);
}
uint16_t con_write(void*, const uint8_t* buf, uint16_t count) {
    dos_internal::console_write(buf, count);
    return count;
}

// CLOCK$: days since 1 January 1980, minutes, hours, hundredths, seconds.
uint16_t clock_read(void*, uint8_t* buf, uint16_t count) {
    dos::Date d = dos::get_date();
    dos::Time t = dos::get_time();
    // Both dates are taken at midnight, so the difference is whole days: 1 February 1980 gives 31.
    // The count goes out low byte first, 300 days as 2Ch, 01h.
    int64_t days = (dos_internal::dos_to_host_time(0, dos::pack_date(d)) -
                    dos_internal::dos_to_host_time(0, (1 << 5) | 1)) / 86400;
    uint8_t rec[6] = {uint8_t(days), uint8_t(days >> 8), t.minute, t.hour, t.hundredths, t.second};
    // No position is kept: each read starts again at the first byte of a fresh record.
    uint16_t n = count < 6 ? count : 6;
    memcpy(buf, rec, n);
    return n;
}

constexpr int kDeviceSlots = 32;

// The last figure is the device_info word: 84h is bit 7 (device) with bit 2 (NUL), 88h has bit 3
// (clock), D3h has bits 0 and 1 (stdin, stdout). Slots past these start zeroed, hence free.
Device devices[kDeviceSlots] = {
    {"NUL", {nul_read, take_all, nullptr, 0x84}, true, true},
    {"CON", {con_read, con_write, nullptr, 0xD3}, true, true},
    {"AUX", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"PRN", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"CLOCK$", {clock_read, take_all, nullptr, 0x88}, true, true},
    {"COM1", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"COM2", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"COM3", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"COM4", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"LPT1", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"LPT2", {nul_read, take_all, nullptr, 0xC0}, true, true},
    {"LPT3", {nul_read, take_all, nullptr, 0xC0}, true, true},
};

MultiplexHandler multiplex[256];

bool device_name_ok(const std::string& n) {
    if (n.empty() || n.size() > size_t(kDeviceNameMax)) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("!#$%&'()-@^_`{}~", c)))
            return false;
    return true;
}

void int2f_multiplex(Regs& r) {
    // A handler that returns false declines the call, which then ends like one for an id without a
    // handler.
    if (MultiplexHandler h = multiplex[r.ah])
        if (h(r)) return;
    // Nobody has this id: an installation check (AL=0) is answered AL=0,
    // "not installed"; other calls come back as they went.
}

} // namespace

bool register_device(const char* name, const DeviceOps& ops) {
    std::string n = dos_internal::upper(name ? name : "");
    if (!device_name_ok(n)) return false;
    Device* slot = nullptr;
    for (Device& d : devices)
        if (d.used && n == d.name) {
            // A program's driver of the same name is instead replaced in its own slot, so its
            // device number stays the same.
            if (d.own) return false;
            slot = &d;
        }
    if (!slot)
        for (Device& d : devices)
            if (!d.used) {
                slot = &d;
                break;
            }
    if (!slot) return false;
    snprintf(slot->name, sizeof slot->name, "%s", n.c_str());
    slot->ops = ops;
    // Bit 7 is forced on because callers tell a device from a disk file by it.
    slot->ops.info |= 0x80;
    slot->used = true;
    slot->own = false;
    return true;
}

void unregister_device(const char* name) {
    std::string n = dos_internal::upper(name ? name : "");
    for (Device& d : devices)
        if (d.used && !d.own && n == d.name) d = Device{};
}

bool register_multiplex(uint8_t id, MultiplexHandler handler) {
    // Registering the same handler twice succeeds; another handler must wait until the id is
    // unregistered.
    if (multiplex[id] && multiplex[id] != handler) return false;
    multiplex[id] = handler;
    return true;
}

void unregister_multiplex(uint8_t id) { multiplex[id] = nullptr; }

namespace dos_internal {

// Expects the name in upper case and without extension, as the comparison is exact.
int find_device(const std::string& base_upper) {
    if (base_upper.empty() || base_upper.size() > size_t(kDeviceNameMax)) return -1;
    for (int i = 0; i < kDeviceSlots; ++i)
        if (devices[i].used && base_upper == devices[i].name) return i;
    return -1;
}

bool device_valid(int device) { return device >= 0 && device < kDeviceSlots && devices[device].used; }

const char* device_name(int device) { return device_valid(device) ? devices[device].name : "?"; }

uint16_t device_read(int device, uint8_t* buf, uint16_t count) {
    if (!device_valid(device) || !devices[device].ops.read) return 0;
    uint16_t n = devices[device].ops.read(devices[device].ops.ctx, buf, count);
    // A driver's count is capped to the request: 600 returned for 512 asked becomes 512.
    return n > count ? count : n;
}

uint16_t device_write(int device, const uint8_t* buf, uint16_t count) {
    if (!device_valid(device)) return count;  // a driver that went away: dropped
    if (!devices[device].ops.write) return count;
    uint16_t n = devices[device].ops.write(devices[device].ops.ctx, buf, count);
    return n > count ? count : n;
}

// A number whose driver is gone still reads as a device, with no other bit set.
uint16_t device_info(int device) { return device_valid(device) ? devices[device].ops.info : 0x80; }

void register_devices_residents() { register_resident(0x2F, int2f_multiplex); }

} // namespace dos_internal

} // namespace pc
