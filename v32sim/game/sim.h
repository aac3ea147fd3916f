// The flight's set-up and the states of the simulation: what other
// modules read of it before the state machine is in.
#pragma once
#include <cstdint>

// The full work page is used (every video code but 5 without its 64,320
// bytes): pictures are drawn in the work page and the whole screen is
// copied from it. The set-up decides it along with the work page.
extern uint8_t sim_full_work_page;

// A panel state's next update draws every region (set when a panel
// screen opens, cleared by its poll).
extern int16_t sim_panel_full_draw;
// The flight's shade table (near offset, 0 none), for the views the
// screens draw.
extern uint16_t sim_shade_table;

// The stick-button schemes: four actions, each on while active is 1 and
// consumed is 0. Scheme 0: trigger while button 1 is held, release in the
// frame button 2 goes down; scheme 1 a state machine over the previous
// and current bits of buttons 1 (10h) and 2 (20h) that also gives the
// look (the stick moves the view) and the view toggle.
struct SimAction {
    uint8_t active, consumed;
};
extern SimAction sim_look, sim_view_toggle, sim_trigger, sim_release;
extern int16_t sim_button_scheme;
extern int16_t sim_button_previous;          // the 30h bits of the last evaluation
extern int16_t sim_stick_kept_x, sim_stick_kept_y;  // the remembered stick position
inline bool sim_action_on(const SimAction& a) { return a.active == 1 && a.consumed == 0; }
// One evaluation with the pass's flag byte and stick values.
void sim_button_logic(int16_t flags, int16_t x, int16_t y);
// Scheme 1 clears the four actions; scheme 0 drops button 2 from the
// previous bits.
void sim_button_mode(int16_t scheme);

// The sound manager's frame for the current view: the listener at the
// eye, the outside views from view mode 3 on.
void sim_view_sound();
