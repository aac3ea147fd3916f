// The I/O port bus. Devices register their own ports; a port nobody answers
// reads FFh, as an empty ISA bus does, and is logged. Every access is a
// safe point and costs its I/O time. A port read many times in a row
// without change is a poll loop, treated as idle (time jumps to the next
// event), except on the ports whose loops time by counting reads.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct PortDevice {
    const char* name;
    uint8_t (*read)(void* ctx, uint16_t port);
    void (*write)(void* ctx, uint16_t port, uint8_t value);
    void* ctx;
    // Loops on this port time by counting reads: never treated as idle.
    bool counted_reads;
};

void register_ports(uint16_t first, uint16_t count, const PortDevice& device);
void unregister_ports(uint16_t first, uint16_t count);

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
// 16-bit accesses reach the port and the one after it, low byte first.
uint16_t inw(uint16_t port);
void outw(uint16_t port, uint16_t value);

// The access log of this process.
uint32_t port_reads(uint16_t port);
uint32_t port_writes(uint16_t port);
std::vector<uint16_t> unanswered_ports();  // in the order first touched
void clear_port_log();

// The time-stamped log of writes to chosen ports (a test watches the DAC,
// the CRTC or a sound card's registers, write by write). Off for every
// port until watched; clear_port_log leaves the choice and empties it.
struct PortWrite {
    uint64_t time_ps;
    uint16_t port;
    uint8_t value;
};
void watch_port_writes(uint16_t port, bool on = true);
const std::vector<PortWrite>& port_write_log();
void clear_port_write_log();

namespace bus_internal {
void reset_process_state();
}

} // namespace pc
