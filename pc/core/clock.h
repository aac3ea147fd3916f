// Virtual time and the event scheduler. The clock counts picoseconds in 64
// bits and lives in the image, so it carries on across an exec. Time moves
// only when the program does something that takes time (a port access, a
// service call, pc::spend) or waits (pc::idle); every move runs the events
// that fall due and delivers the interrupts they raise. In real time the
// same clock is paced against the host's, so a program sees virtual time
// either way.
#pragma once
#include "pc/core/costs.h"

#include <atomic>
#include <cstdint>

namespace pc {

struct ClockState {
    uint64_t now_ps;
    uint64_t spend_ps_per_iteration;
};

uint64_t now_ps();

// The program waits for something an interrupt or a device changes: time
// jumps to the next scheduled event (in real time, the program sleeps until
// it is due).
void idle();

// The program burned n iterations of a busy loop.
void spend(uint64_t iterations);

// Work done in bulk (the units of costs.h: bytes moved, passes of a loop):
// the clock moves by what it costs on the profile's processor, and what
// falls due meanwhile runs. The block operations of video memory, DOS's
// file calls and the services programs bind for their libraries charge
// through it.
void charge(Work w, uint64_t units);
// What it would cost, charging nothing.
uint64_t work_ps(Work w, uint64_t units);

// Time taken by a port access or a service call; runs what falls due.
void advance(uint64_t ps);
// Moves the clock to an absolute time (never backwards).
void advance_to(uint64_t t_ps);

// Events. A device schedules its next edge; the callback runs at that time
// (at a safe point no later than it). Capacity is fixed; a full queue stops
// the machine with a message, it never drops an event.
using EventFn = void (*)(void* ctx);
using EventId = uint32_t;
inline constexpr EventId kNoEvent = 0;

EventId schedule(uint64_t at_ps, EventFn fn, void* ctx);
void cancel(EventId& id);  // resets id to kNoEvent; cancelling none is fine
uint64_t next_event_ps();  // UINT64_MAX when nothing is scheduled

// Runs after every step of the clock (its events run, its interrupts
// delivered): the adapter looks there for a picture that changed while its
// retraces rest. Null: nothing.
void set_after_advance(void (*hook)());

// Real time: pace the virtual clock against the host clock.
void set_real_time(bool on);
// Real time: a pacing sleep also ends when word changes (its writer wakes
// it, see host_wait.h); take then runs at the virtual time of the change.
// Null: sleeps end at their time.
void set_pace_wake(const std::atomic<uint32_t>* word, void (*take)());
bool real_time();

// The host-time watchdog: a program that reaches no safe point for this
// long is stopped with status 96. 0 turns it off.
void start_watchdog(uint32_t limit_ms, const char* program);
void stop_watchdog();

// The virtual-time bound of a headless run: once set, a run that passes it
// stops with status 97.
void set_run_bound(uint64_t at_ps, const char* why);

// Statuses of the layer's own stops (a sanitizer finding keeps 99).
inline constexpr int kStatusMachineError = 98;
inline constexpr int kStatusWatchdog = 96;
inline constexpr int kStatusRunBound = 97;
// A bad command line, or a program started without the machine handed on.
inline constexpr int kStatusUsage = 2;

// Stops the program: prints "pc: <message>" on stderr, runs the stop hooks
// (captures are written) and exits with status.
[[noreturn]] void machine_stop(int status, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// A host-side failure of the layer itself (bad image, bad script, ...).
#define PC_FAIL(...) ::pc::machine_stop(::pc::kStatusMachineError, __VA_ARGS__)

using StopHook = void (*)();
void add_stop_hook(StopHook hook);

namespace clock_internal {
void bind(ClockState* state);
// The processor the work is charged for (the attached profile's).
void set_processor(uint32_t kips, uint8_t cpu_class);
// Charging on or off, for measuring what it costs the host (off: the
// charged work takes no virtual time).
void set_charging(bool on);
void reset_process_state();
}

} // namespace pc
