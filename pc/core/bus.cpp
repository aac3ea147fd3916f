#include "pc/core/bus.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"

#include <algorithm>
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
    bool watched[65536] = {};
    std::vector<PortWrite> write_log;
};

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
    for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p)
        b.owner[p] = uint8_t(index);
}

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
    if (b.watched[port]) b.write_log.push_back({now_ps(), port, value});
    const PortDevice* d = device_of(port);
    if (d && d->write)
        d->write(d->ctx, port, value);
    else
        note_unanswered(port);
    advance(kIoCostPs);
}

uint16_t inw(uint16_t port) {
    uint8_t lo = inb(port);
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

void watch_port_writes(uint16_t port, bool on) { bus().watched[port] = on; }
const std::vector<PortWrite>& port_write_log() { return bus().write_log; }
void clear_port_write_log() { bus().write_log.clear(); }

namespace bus_internal {

void reset_process_state() {
    Bus& b = bus();
    std::fill(std::begin(b.owner), std::end(b.owner), 0);
    b.devices.clear();
    clear_port_log();
    std::fill(std::begin(b.watched), std::end(b.watched), false);
    b.poll_repeats = 0;
}

} // namespace bus_internal

} // namespace pc
