// The keyboard controller (ports 60h and 64h, IRQ 1). Scan codes of set 1,
// with their E0h and E1h prefixes, wait in a queue in the image (one
// timeline across a chain) and reach port 60h one at a time: each raises
// IRQ 1; the next follows a keyboard's byte time after the previous one was
// read. Bytes sent to the keyboard are acknowledged as a keyboard does.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint32_t kKbcQueueSize = 256;

struct KbcState {
    uint8_t queue[kKbcQueueSize];
    uint32_t head, count;
    uint8_t out;        // the byte port 60h shows
    uint8_t obf;        // output buffer full
    uint8_t command;    // the controller's command byte
    uint8_t expect;     // a 64h command waiting for its data byte at 60h
    uint8_t disabled;   // keyboard interface disabled (ADh)
    uint8_t output_port;
    uint8_t kbd_expect; // a keyboard command waiting for its argument
    uint8_t reserved;
    uint64_t delivered; // bytes taken from the queue, for tests
};

// Queues bytes as the keyboard sends them. Returns false when the queue is
// full (the bytes are not queued).
bool kbc_send(const uint8_t* bytes, size_t n);
size_t kbc_pending();

namespace kbc_internal {
void bind(KbcState* state);
void boot();
void register_ports();
void resume();
void reset_process_state();
}

} // namespace pc
