// The library's clocks: its timer interrupt (which keeps the BIOS time of
// day at 18.2 Hz at any rate and calls the song sequencer), the tick
// counter of gx_init's calibration, the real-time clock's 1,024 Hz
// periodic interrupt, the millisecond clock built on the best of them with
// its guards, delays and frame pacing.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

struct TimerState {
    uint16_t standard_rate;
    uint16_t divisor;
    uint16_t accumulator;
    pc::FarPtr old_vector;
    uint16_t countdown;
    uint8_t busy;
};

extern TimerState tmr_state;
// The sequencer step: returns the ticks until its next event. The song
// sequencer installs it; a test may plug its own.
extern uint16_t (*tmr_step_hook)();

// Whether the library's handler is in (a song plays).
bool tmr_installed();
// Set by the sample player while its handler owns interrupt 8 and the
// timer's rate: the slot of the vector it passes control to. A song's
// handler started meanwhile goes in beneath it, a new song rate waits in
// tmr_state for the sample's end, and the calls the song's handler gets
// (the BIOS's 18.2 a second) each reach the BIOS.
extern pc::FarPtr* tmr_sample_link;
// A library handler leaving interrupt 8: the vector gets below back only
// while it still points at mine; otherwise the library's handler above
// mine is relinked to below, so that no vector is left pointing at a
// handler that went.
void tmr_unhook(pc::FarPtr mine, pc::FarPtr below);

extern int16_t frame_ms;
extern int32_t frame_start;

void tmr_install();
void tmr_remove();
void tmr_set_rate(uint16_t divisor);
void tmr_set_pit(uint16_t divisor);
void tmr_set_countdown(uint16_t ticks);
// 0 count from 0 with the counting handler in; 1 old vector back; 2 count.
uint16_t tmr_tick_counter(int16_t op);

void rtc_start();
void rtc_stop();
int32_t rtc_ticks();
bool rtc_started();

int32_t tmr_now_ms();
void tmr_delay(int16_t ms);
void tmr_set_fps(int16_t fps);
void tmr_wait_frame();
// The delay loop: n iterations of the 32-bit counting loop.
void tmr_spin(uint32_t n);
