/*
 * Routes each port access to the device registered for that port and keeps records of it. A table
 * with one byte per port gives the device's index. An access is counted, passed to the device or
 * noted as unanswered, and then charged to the clock, which may run events and interrupts before
 * the call returns. Reads also spot poll loops and turn them into idle waits. Setting up the file
 * log only marks ports; its lines come from the write path.
 */
#include "pc/core/bus.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pc {

namespace {

struct Bus {
    uint8_t owner[65536] = {};  // 0 none, else index + 1 into devices
    std::vector<PortDevice> devices;
    uint32_t reads[65536] = {};
    uint32_t writes[65536] = {};
    std::vector<uint16_t> unanswered;
    bool unanswered_seen[65536] = {};
    uint16_t poll_port = 0;
    uint8_t poll_value = 0;
    uint32_t poll_repeats = 0;
    uint8_t watched[65536] = {};  // kWatchMemory, kWatchFile
    std::vector<PortWrite> write_log;
    FILE* log_file = nullptr;
};

constexpr uint8_t kWatchMemory = 1;
constexpr uint8_t kWatchFile = 2;

// Allocated once and never destroyed, so port calls made during process exit still find it.
Bus& bus() {
    static auto* b = new Bus;
    return *b;
}

const PortDevice* device_of(uint16_t port) {
    Bus& b = bus();
    uint8_t o = b.owner[port];
    return o ? &b.devices[o - 1] : nullptr;
}

void note_unanswered(uint16_t port) {
    Bus& b = bus();
    if (!b.unanswered_seen[port]) {
        b.unanswered_seen[port] = true;
        b.unanswered.push_back(port);
    }
}

} // namespace

void register_ports(uint16_t first, uint16_t count, const PortDevice& device) {
    Bus& b = bus();
    // ctx and the two functions identify a device, so registering it for a second range reuses its
    // entry instead of using up another of the 255 that a one-byte owner can number.
    auto it = std::find_if(b.devices.begin(), b.devices.end(), [&](const PortDevice& d) {
        return d.ctx == device.ctx && d.read == device.read && d.write == device.write;
    });
    size_t index;
    if (it == b.devices.end()) {
        if (b.devices.size() >= 255) PC_FAIL("too many port devices");
        b.devices.push_back(device);
        index = b.devices.size();
    } else {
        index = size_t(it - b.devices.begin()) + 1;
    }
    // The 32-bit counter lets a range that runs past FFFFh stop there instead of wrapping: first
    // FFFFh with count 2 claims just port FFFFh.
    for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p)
        b.owner[p] = uint8_t(index);
}

// The device stays in the vector, since removing it would shift the indices that other ports hold.
void unregister_ports(uint16_t first, uint16_t count) {
    Bus& b = bus();
    for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p) b.owner[p] = 0;
}

uint8_t inb(uint16_t port) {
    Bus& b = bus();
    ++b.reads[port];
    const PortDevice* d = device_of(port);
    uint8_t v = 0xFF;
    bool may_idle = false;
    if (d && d->read) {
        v = d->read(d->ctx, port);
        may_idle = !d->counted_reads;
    } else {
        note_unanswered(port);
    }
    // The first read of a value only records it; 64 equal reads after it bring the count to
    // kIdlePollReads, so the 65th calls idle and the count starts over. Another port, another
    // value, an unanswered read or any write in between breaks the run.
    if (may_idle && port == b.poll_port && v == b.poll_value) {
        if (++b.poll_repeats >= kIdlePollReads) {
            b.poll_repeats = 0;
            idle();
        }
    } else {
        b.poll_port = port;
        b.poll_value = v;
        b.poll_repeats = 0;
    }
    advance(kIoCostPs);
    return v;
}

void outb(uint16_t port, uint8_t value) {
    Bus& b = bus();
    ++b.writes[port];
    b.poll_repeats = 0;
    if (uint8_t w = b.watched[port]) {
        // Stamped before the device call and before the access is charged, so the log holds the
        // time the write began.
        PortWrite pw{now_ps(), port, value};
        if (w & kWatchMemory) b.write_log.push_back(pw);
        if ((w & kWatchFile) && b.log_file) fputs(port_log_line(pw).c_str(), b.log_file);
    }
    const PortDevice* d = device_of(port);
    if (d && d->write)
        d->write(d->ctx, port, value);
    else
        note_unanswered(port);
    advance(kIoCostPs);
}

uint16_t inw(uint16_t port) {
    uint8_t lo = inb(port);
    // The second port wraps from FFFFh to 0. The clock moves between the two halves, so an event
    // can run there.
    uint8_t hi = inb(uint16_t(port + 1));
    return uint16_t(lo | (hi << 8));
}

void outw(uint16_t port, uint16_t value) {
    outb(port, uint8_t(value));
    outb(uint16_t(port + 1), uint8_t(value >> 8));
}

uint32_t port_reads(uint16_t port) { return bus().reads[port]; }
uint32_t port_writes(uint16_t port) { return bus().writes[port]; }
std::vector<uint16_t> unanswered_ports() { return bus().unanswered; }

void clear_port_log() {
    Bus& b = bus();
    std::fill(std::begin(b.reads), std::end(b.reads), 0);
    std::fill(std::begin(b.writes), std::end(b.writes), 0);
    std::fill(std::begin(b.unanswered_seen), std::end(b.unanswered_seen), false);
    b.unanswered.clear();
    b.write_log.clear();
}

void watch_port_writes(uint16_t port, bool on) {
    Bus& b = bus();
    b.watched[port] = uint8_t(on ? b.watched[port] | kWatchMemory : b.watched[port] & ~kWatchMemory);
}
const std::vector<PortWrite>& port_write_log() { return bus().write_log; }
void clear_port_write_log() { bus().write_log.clear(); }

bool parse_port_list(const std::string& text, std::vector<std::pair<uint16_t, uint16_t>>* ranges) {
    ranges->clear();
    size_t i = 0;
    auto hex = [&](uint32_t* v) {
        size_t start = i;
        *v = 0;
        // Four digits at most keep the value within 16 bits; a fifth is left over and fails the
        // comma test below.
        while (i < text.size() && isxdigit(static_cast<unsigned char>(text[i])) && i - start < 4) {
            char c = char(tolower(static_cast<unsigned char>(text[i++])));
            *v = *v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return i > start;
    };
    while (i < text.size()) {
        uint32_t a, z;
        if (!hex(&a)) return false;
        z = a;
        if (i < text.size() && text[i] == '-') {
            ++i;
            if (!hex(&z) || z < a) return false;
        }
        // A single port becomes a range of one: "388-389,61" gives (388,389) and (61,61).
        ranges->push_back({uint16_t(a), uint16_t(z)});
        if (i < text.size() && text[i++] != ',') return false;
    }
    return !ranges->empty();
}

std::string port_log_line(const PortWrite& w) {
    // Rounded down to whole microseconds: 1,234,567,890,000 ps is 1,234,567 us and prints as
    // 1.234567.
    uint64_t us = w.time_ps / kPsPerUs;
    char line[64];
    snprintf(line, sizeof line, "%llu.%06llu %04X %02X\n", (unsigned long long)(us / 1000000),
             (unsigned long long)(us % 1000000), unsigned(w.port), unsigned(w.value));
    return line;
}

namespace bus_internal {

void reset_process_state() {
    Bus& b = bus();
    std::fill(std::begin(b.owner), std::end(b.owner), 0);
    b.devices.clear();
    clear_port_log();
    for (uint8_t& w : b.watched) w = 0;
    if (b.log_file) fclose(b.log_file);
    b.log_file = nullptr;
    b.poll_repeats = 0;
}

void connect_port_log(const std::string& default_ports) {
    const char* path = getenv("PC_PORT_LOG");
    if (!path || !*path) return;
    const char* list = getenv("PC_PORT_LOG_PORTS");
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    if (!parse_port_list(list && *list ? list : default_ports, &ranges))
        PC_FAIL("PC_PORT_LOG_PORTS is not a list of hexadecimal ports and ranges: \"%s\"", list ? list : "");
    Bus& b = bus();
    // Opened only after the list has parsed, so a bad list stops the run without creating the
    // file.
    b.log_file = fopen(path, "a");
    if (!b.log_file) PC_FAIL("cannot write the port log named by PC_PORT_LOG: %s", path);
    // A 16-bit counter could never pass a range ending at FFFFh and would loop forever.
    for (auto [a, z] : ranges)
        for (uint32_t p = a; p <= z; ++p) b.watched[p] = uint8_t(b.watched[p] | kWatchFile);
}

} // namespace bus_internal

} // namespace pc
