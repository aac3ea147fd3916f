#include "pc/core/clock.h"

#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/core/host_wait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pc {

namespace {

ClockState fallback_state{};
ClockState* clk = &fallback_state;

struct Event {
    uint64_t at;
    uint64_t seq;  // equal times run in the order they were scheduled
    EventFn fn;
    void* ctx;
    EventId id;
};

constexpr size_t kMaxEvents = 256;
Event events[kMaxEvents];
size_t event_count = 0;
uint64_t event_seq = 0;
EventId next_id = 1;
uint64_t cached_next = UINT64_MAX;

void recompute_next() {
    uint64_t n = UINT64_MAX;
    for (size_t i = 0; i < event_count; ++i)
        if (events[i].at < n) n = events[i].at;
    cached_next = n;
}

// Index of the event due first (earliest time, then earliest scheduled).
size_t first_event() {
    size_t best = 0;
    for (size_t i = 1; i < event_count; ++i) {
        if (events[i].at < events[best].at ||
            (events[i].at == events[best].at && events[i].seq < events[best].seq))
            best = i;
    }
    return best;
}

// Real time.
bool real = false;
std::chrono::steady_clock::time_point host_origin;
uint64_t virt_origin = 0;

std::atomic<uint64_t> progress{0};

// What ends a pacing sleep early: a word of the image that a viewer bumps
// (and wakes) when it pushes input, and what takes the input then.
const std::atomic<uint32_t>* pace_word = nullptr;
uint32_t pace_seen = 0;
void (*pace_take)() = nullptr;
// A pacing sleep counts as a safe point for the watchdog however long.
std::atomic<bool> pace_asleep{false};

// The virtual time the host's clock stands for now.
uint64_t host_virtual() {
    auto host_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - host_origin)
                       .count();
    return virt_origin + uint64_t(host_ns < 0 ? 0 : host_ns) * 1000;
}

// Holds the program back until the host's clock has nearly reached the
// virtual time t: one sleep to t, cut short by input. A program that falls
// far behind (the host was busy) is not raced forward: the host origin
// moves so that at most kPaceMaxLagPs is made up. Returns false when input
// came first: the clock then stands at its arrival and it has been taken
// (the caller delivers what it raised and paces again).
bool pace_to(uint64_t t) {
    for (;;) {
        if (pace_word) {
            uint32_t w = pace_word->load(std::memory_order_acquire);
            if (w != pace_seen) {
                pace_seen = w;
                uint64_t at = host_virtual();
                if (at > t) at = t;
                if (at > clk->now_ps) clk->now_ps = at;
                pace_take();
                return false;
            }
        }
        uint64_t host = host_virtual();
        if (host > t + kPaceMaxLagPs) {
            host_origin += std::chrono::nanoseconds((host - t - kPaceMaxLagPs) / 1000);
            return true;
        }
        if (t <= host + kPaceSlicePs) return true;
        uint64_t nap_ns = (t - host) / 1000;
        pace_asleep.store(true, std::memory_order_relaxed);
        if (pace_word)
            word_wait(*pace_word, pace_seen, nap_ns);
        else
            std::this_thread::sleep_for(std::chrono::nanoseconds(nap_ns));
        pace_asleep.store(false, std::memory_order_relaxed);
        progress.fetch_add(1, std::memory_order_relaxed);
    }
}

// Watchdog. It looks at the progress count a few times a second, and it
// waits on a condition variable, so that stopping it (at every exit and
// exec) wakes it at once instead of after its nap.
std::mutex watchdog_mutex;
std::condition_variable watchdog_wake;
bool watchdog_stop = false;  // under watchdog_mutex
std::thread watchdog_thread;
char watchdog_program[64] = "program";

void watchdog_loop(uint32_t limit_ms) {
    uint64_t seen = progress.load();
    auto since = std::chrono::steady_clock::now();
    const auto nap = std::chrono::milliseconds(limit_ms < 1000 ? 20 : 200);
    std::unique_lock<std::mutex> lock(watchdog_mutex);
    for (;;) {
        if (watchdog_wake.wait_for(lock, nap, [] { return watchdog_stop; })) return;
        uint64_t p = progress.load();
        auto now = std::chrono::steady_clock::now();
        if (p != seen || pace_asleep.load(std::memory_order_relaxed)) {
            seen = p;
            since = now;
            continue;
        }
        if (now - since >= std::chrono::milliseconds(limit_ms)) {
            char msg[200];
            int n = snprintf(msg, sizeof msg,
                             "pc: watchdog: %s reached no safe point for %u ms of host time\n",
                             watchdog_program, limit_ms);
            if (n > 0) (void)!write(2, msg, size_t(n) < sizeof msg ? size_t(n) : sizeof msg - 1);
            _exit(kStatusWatchdog);
        }
    }
}

void (*after_advance_hook)() = nullptr;
bool idle_wait = false;  // inside idle(): input ends the wait

// Run bound.
uint64_t run_bound = UINT64_MAX;
char run_bound_why[120] = "";

std::vector<StopHook>& stop_hooks() {
    static std::vector<StopHook> hooks;
    return hooks;
}

bool in_events = false;

void run_due_events() {
    // Events scheduled by events run in the same pass, in time order.
    if (in_events) return;
    in_events = true;
    while (event_count > 0 && cached_next <= clk->now_ps) {
        size_t i = first_event();
        Event e = events[i];
        events[i] = events[--event_count];
        recompute_next();
        e.fn(e.ctx);
    }
    in_events = false;
}

void check_bounds() {
    if (clk->now_ps > run_bound) {
        run_bound = UINT64_MAX;
        machine_stop(kStatusRunBound, "the run passed its bound of virtual time (%s)",
                     run_bound_why);
    }
}

} // namespace

uint64_t now_ps() { return clk->now_ps; }

void advance_to(uint64_t t) {
    progress.fetch_add(1, std::memory_order_relaxed);
    // Events due before t run at their own time, and the interrupts they
    // raise are delivered there, before the clock moves on; so does input
    // that arrives while the program sleeps.
    for (;;) {
        const bool event_first = cached_next <= t && !in_events;
        const uint64_t next = event_first ? cached_next : t;
        if (real && next > clk->now_ps && !pace_to(next)) {
            // Input came while the program slept: what it raises runs now,
            // and a program that waits (idle) gets on with it.
            run_due_events();
            cpu_internal::deliver_pending();
            if (idle_wait) break;
            continue;
        }
        if (next > clk->now_ps) clk->now_ps = next;
        run_due_events();
        cpu_internal::deliver_pending();
        if (!event_first) break;
    }
    if (after_advance_hook) after_advance_hook();
    check_bounds();
}

void advance(uint64_t ps) { advance_to(clk->now_ps + ps); }

void idle() {
    uint64_t n = cached_next;
    idle_wait = true;
    if (n == UINT64_MAX || n <= clk->now_ps)
        advance(n == UINT64_MAX ? kIdleStepPs : 0);
    else
        advance_to(n);
    idle_wait = false;
}

namespace {
uint32_t cpu_kips = 6000;
uint8_t cpu_class_now = 3;
bool charging = true;
} // namespace

void spend(uint64_t iterations) { charge(Work::LoopPass, iterations); }

uint64_t work_ps(Work w, uint64_t units) { return work_cost_ps(w, units, cpu_kips, cpu_class_now); }

void charge(Work w, uint64_t units) {
    if (!charging || units == 0) return;
    advance(work_ps(w, units));
}

EventId schedule(uint64_t at, EventFn fn, void* ctx) {
    if (event_count == kMaxEvents)
        PC_FAIL("the event queue is full (%zu events)", kMaxEvents);
    EventId id = next_id++;
    if (next_id == kNoEvent) next_id = 1;
    events[event_count++] = Event{at, event_seq++, fn, ctx, id};
    if (at < cached_next) cached_next = at;
    return id;
}

void cancel(EventId& id) {
    if (id == kNoEvent) return;
    for (size_t i = 0; i < event_count; ++i) {
        if (events[i].id == id) {
            events[i] = events[--event_count];
            recompute_next();
            break;
        }
    }
    id = kNoEvent;
}

uint64_t next_event_ps() { return cached_next; }

void set_after_advance(void (*hook)()) { after_advance_hook = hook; }

void set_pace_wake(const std::atomic<uint32_t>* word, void (*take)()) {
    pace_word = word && take ? word : nullptr;
    pace_take = take;
    if (pace_word) pace_seen = pace_word->load(std::memory_order_acquire);
}

void set_real_time(bool on) {
    real = on;
    host_origin = std::chrono::steady_clock::now();
    virt_origin = clk->now_ps;
}

bool real_time() { return real; }

void start_watchdog(uint32_t limit_ms, const char* program) {
    stop_watchdog();
    if (limit_ms == 0) return;
    snprintf(watchdog_program, sizeof watchdog_program, "%s", program);
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        at_exit_registered = true;
        atexit(stop_watchdog);
    }
    {
        std::lock_guard<std::mutex> lock(watchdog_mutex);
        watchdog_stop = false;
    }
    watchdog_thread = std::thread(watchdog_loop, limit_ms);
}

void stop_watchdog() {
    if (watchdog_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(watchdog_mutex);
            watchdog_stop = true;
        }
        watchdog_wake.notify_one();
        watchdog_thread.join();
    }
}

void set_run_bound(uint64_t at_ps, const char* why) {
    run_bound = at_ps;
    snprintf(run_bound_why, sizeof run_bound_why, "%s", why);
}

void add_stop_hook(StopHook hook) { stop_hooks().push_back(hook); }

void machine_stop(int status, const char* fmt, ...) {
    fflush(stdout);
    fputs("pc: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    auto hooks = stop_hooks();
    stop_hooks().clear();
    for (StopHook h : hooks) h();
    fflush(nullptr);
    _exit(status);
}

namespace clock_internal {

void set_processor(uint32_t kips, uint8_t cpu_class) {
    cpu_kips = kips;
    cpu_class_now = cpu_class;
}

void set_charging(bool on) { charging = on; }

void bind(ClockState* state) { clk = state ? state : &fallback_state; }

void reset_process_state() {
    event_count = 0;
    cached_next = UINT64_MAX;
    event_seq = 0;
    in_events = false;
    real = false;
    pace_word = nullptr;
    pace_take = nullptr;
    after_advance_hook = nullptr;
    run_bound = UINT64_MAX;
    stop_hooks().clear();
}

} // namespace clock_internal

} // namespace pc
