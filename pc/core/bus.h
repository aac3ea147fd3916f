// The I/O port bus. Devices register their own ports; a port nobody answers
// reads FFh, as an empty ISA bus does, and is logged. Every access is a
// safe point and costs its I/O time. A port read many times in a row
// without change is a poll loop, treated as idle (time jumps to the next
// event), except on the ports whose loops time by counting reads.
#pragma once
#include <cstdint>
#include <string>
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

// The same log of a run as a file: the environment word PC_PORT_LOG names
// it (appended to, so that a chain writes one log), PC_PORT_LOG_PORTS
// chooses the ports (hexadecimal ports and ranges, "388-389,61,3E0"; the
// sound devices' ports when not set). A line a write:
//   <seconds>.<microseconds> <port, 4 hex digits> <value, 2 hex digits>
// The ranges of a list, or false when it is not one.
bool parse_port_list(const std::string& text, std::vector<std::pair<uint16_t, uint16_t>>* ranges);
// The line of a write as the file holds it, for tests.
std::string port_log_line(const PortWrite& w);

namespace bus_internal {
void reset_process_state();
// Opens the file of PC_PORT_LOG for this process; default_ports is the
// list used when PC_PORT_LOG_PORTS is not set.
void connect_port_log(const std::string& default_ports);
}

} // namespace pc
