/*
 * Plays PCM bytes fetched over DMA on a divided clock, and holds the current level when playback
 * is stopped. Port writes bring the mixer up to date before they change a register, then start,
 * stop or retime playback where needed. integrate() does the fetching and advances the done count,
 * while a scheduled event raises the buffer interrupt at a time computed from the same byte clock.
 * The event id stays outside the bound state, so resume() has to schedule it again.
 */
#include "pc/sound/pas.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/chipset/dma.h"
#include "pc/dos/dos_devices.h"
#include "pc/core/machine.h"
#include "pc/sound/mixer.h"
#include "pc/chipset/pic.h"

#include <cstring>

namespace pc {

namespace {

PasState fallback{};
PasState* st = &fallback;
EventId count_event = kNoEvent;

constexpr uint64_t kPasClockHz = 1'193'180;

// Virtual time at which byte k is due; k must not be below base_done, since the subtraction is
// unsigned. The product needs 128 bits: with a divider of 108 (about 11,048 Hz, 90.5 us a byte) it
// would outgrow 64 bits after some 170,000 bytes.
uint64_t byte_ps(uint64_t k) {
    return st->base_ps + uint64_t((unsigned __int128)(k - st->base_done) * st->rate_div *
                                  kPsPerSecond / kPasClockHz);
}

// A zero divider would make all bytes due at one instant and keep integrate() looping there, so it
// counts as stopped.
bool should_play() {
    return (st->cross & 0xC0) == 0xC0 && (st->filter & 0x40) && st->rate_div != 0;
}

void count_done(void*);

// The sample buffer counter is an 8254 counter: 0 counts 65,536.
uint64_t samples_per_irq() { return st->sample_count ? st->sample_count : 65536u; }

void schedule_count() {
    cancel(count_event);
    if (!st->playing || !(st->filter & 0x80)) return;
    uint64_t k = st->irq_from + samples_per_irq();
    count_event = schedule(byte_ps(k > st->base_done ? k : st->base_done), count_done, nullptr);
}

void count_done(void*) {
    count_event = kNoEvent;
    // Fetches the bytes due before the interrupt: with a count of 512 from byte 0, bytes 0 to 511
    // are taken and byte 512 is due now.
    mixer_sync();
    st->irq_from += samples_per_irq();
    // A request still pending in the status register gives no new edge.
    if ((st->int_ctl & 0x08) && !(st->int_status & 0x08)) {
        st->int_status |= 0x08;
        irq_raise(kPasIrq);
    }
    schedule_count();
}

// Called after every write that can start, stop or retime the output.
void update() {
    bool play = should_play();
    // Only the change from stopped to playing restarts the byte count; a write during playback
    // keeps the position.
    if (play && !st->playing) {
        st->playing = 1;
        st->base_ps = now_ps();
        st->done = 0;
        st->base_done = 0;
        st->irq_from = 0;
    } else if (!play) {
        st->playing = 0;
    }
    schedule_count();
}

void timer_write(int counter, uint8_t v) {
    uint16_t& reg = counter == 0 ? st->rate_div : st->sample_count;
    if (!st->high_next[counter]) {
        reg = uint16_t((reg & 0xFF00) | v);
        st->high_next[counter] = 1;
        return;
    }
    reg = uint16_t((reg & 0x00FF) | (v << 8));
    st->high_next[counter] = 0;
    if (counter == 0) {
        // A new rate: later bytes follow it from now on.
        st->base_ps = now_ps();
        st->base_done = st->done;
    } else {
        st->irq_from = st->done;
    }
    update();
}

uint8_t pas_read(void*, uint16_t port) {
    switch (port) {
    case 0xB89: return st->int_status;
    case 0xB8A: return st->filter;
    case 0xB8B: return uint8_t((st->int_ctl & 0x1F) | kPasVersion);
    case 0xF8A: return st->cross;
    default: return 0xFF;
    }
}

void pas_write(void*, uint16_t port, uint8_t v) {
    mixer_sync();
    switch (port) {
    case 0xB88: break;  // the first model's serial mixer
    case 0xB89: st->int_status = 0; break;
    case 0xB8A: st->filter = v; update(); break;
    case 0xB8B: st->int_ctl = v; break;
    case 0xF88: st->level = v; break;
    case 0xF8A: st->cross = v; update(); break;
    case 0x1388: timer_write(0, v); break;
    case 0x1389: timer_write(1, v); break;
    case 0x138B: {
        int counter = v >> 6;
        // The next write to that counter is taken as its low byte.
        if (counter < 2) st->high_next[counter] = 0;
        break;
    }
    default: break;
    }
}

} // namespace

bool pas_multiplex(Regs& r) {
    if (!attached() || !profile().pas || r.ax != 0xBC04) return false;
    r.ax = 0x4D56;  // "MV"
    r.bx = kPasDma;
    r.cx = kPasIrq;
    return true;
}

size_t pas_device_write(const uint8_t* data, size_t n) {
    size_t len = 0;
    while (len < n && data[len]) ++len;
    // Keeps at most 79 characters and a NUL, yet reports all n bytes as taken.
    size_t keep = len < sizeof st->last_command - 1 ? len : sizeof st->last_command - 1;
    memcpy(st->last_command, data, keep);
    st->last_command[keep] = 0;
    st->mixer_commands += 1;
    return n;
}

namespace pas_internal {

void bind(PasState* state) { st = state ? state : &fallback; }

void boot() {
    *st = PasState{};
    // 80h is the converter's midpoint, which integrates to zero.
    st->level = 0x80;
}

uint16_t mixer_device_write(void*, const uint8_t* buf, uint16_t count) {
    return uint16_t(pas_device_write(buf, count));
}

void register_ports() {
    if (!profile().pas) {
        unregister_device(kPasDeviceName);
        unregister_multiplex(0xBC);
        return;
    }
    DeviceOps ops;
    ops.write = mixer_device_write;
    if (!register_device(kPasDeviceName, ops) || !register_multiplex(0xBC, pas_multiplex))
        PC_FAIL("the Pro Audio Spectrum's driver could not register its device");
    PortDevice dev{"pro audio spectrum", pas_read, pas_write, nullptr, false};
    for (uint16_t p : {0xB88, 0xB89, 0xB8A, 0xB8B, 0xF88, 0xF8A, 0x1388, 0x1389, 0x138B})
        pc::register_ports(p, 1, dev);
}

void resume() { schedule_count(); }

void reset_process_state() { count_event = kNoEvent; }

// Sums level times picoseconds over [a, b), split where bytes fall due. It consumes DMA data, so
// each stretch of time must be passed once and in order.
double integrate(uint64_t a, uint64_t b) {
    double sum = 0;
    uint64_t pos = a;
    while (pos < b) {
        uint64_t seg = b;
        if (st->playing) {
            uint64_t next = byte_ps(st->done);
            if (next <= pos) {
                int v = dma_fetch(kPasDma);
                // Without a byte from the DMA the old level holds, but the position still moves
                // on.
                if (v >= 0) st->level = uint8_t(v);
                st->done += 1;
                continue;
            }
            if (next < seg) seg = next;
        }
        sum += (int(st->level) - 128) * 128.0 * double(seg - pos);
        pos = seg;
    }
    return sum;
}

bool steady(double* level) {
    if (st->playing) return false;
    *level = (int(st->level) - 128) * 128.0;
    return true;
}

} // namespace pas_internal

} // namespace pc
