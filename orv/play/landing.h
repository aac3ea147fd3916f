// The landing after the return to Earth: the start data read from
// ATTER.POS, the flight state with its heading tables, and the flight
// model's steps (speed, braking, descent, motion along the heading).
// Coordinates are the engine's: x and z span the ground, y points down, so
// a viewer above the ground has a negative y.
#pragma once
#include <cstdint>

struct World3D;
struct Pose3D;
struct GxSurface;
struct Font;

// The landing's whole state; one instance, landing_state.
struct LandingState {
    // From ATTER.POS.
    int16_t runway_object = 0;
    int16_t start_offset[3] = {};
    int16_t start_speed = 0;
    int16_t projection_distance = 0;
    uint8_t blend_colour_base = 0;
    uint8_t fill_colour = 0;
    uint8_t track_colour = 0;
    uint8_t sky_colour = 0, ground_colour = 0;
    // The flight.
    World3D* world = nullptr;
    Pose3D* viewer = nullptr;
    int16_t heading = 315;  // 0..359, never resting on 90, 180 or 270
    int16_t bank = 0;       // -20..20
    int16_t pitch_steps = 0;  // -8..9
    int16_t glide = 10;       // 0..12, even
    int16_t base_speed = 0;
    int32_t speed = 0;      // the viewer moves speed / 16 a frame
    int32_t sink_rate = 0;  // the viewer's y grows by sink_rate / 16 a frame
    int32_t height16 = 0;   // the viewer's 32-bit y times 16
    int16_t frac_x = 0, frac_z = 0;
    uint8_t gear_down = 0;
    uint8_t brake_on = 0;
    uint8_t landed = 0, finished = 0;
    int16_t idle_frames = 0;
    uint8_t brake_lamp = 0;
    int16_t stick_shown = 0;
    int16_t readout_phase = 0;
    int16_t shown_heading = 500;  // none shown
    int16_t bank_mark_x = 93, pitch_mark_y = 180;
    GxSurface* work = nullptr;
    GxSurface* panel_picture = nullptr;
    Font* text_font = nullptr;
};
extern LandingState landing_state;

// 200 cos and 200 sin of the heading 2i degrees, pi taken as 3.1416,
// truncated toward zero.
extern const int16_t COS200[180];
extern const int16_t SIN200[180];

// landing_state back at its start values (the ATTER.POS fields zero, no
// world, no viewer, no surfaces).
void lnd_reset_state();

// The whole landing: set-up, the frame loop until the touchdown test ends
// it, the fee or the failure screen with its losses. 1 for a landing, 0
// for a failure; a failure that leaves the capital below 0 ends the game.
uint8_t lnd_landing_sequence();

// ATTER.POS: thirteen decimal numbers into landing_state. Before each
// number bytes 0..32 and 128..255 are skipped, after it bytes 33..127.
// Fewer than thirteen numbers in the data is fatal -1 "ATTER.POS"; no
// scan passes the end of the data.
void lnd_parse_positions(const uint8_t* data, int32_t size);
// The file loaded, parsed and freed.
void lnd_read_positions();

// The world ATTER.3DW loaded and the viewer placed at the start offset
// from the runway object, 500 to 999 more along x, facing the heading. A
// runway object outside the world's table is fatal -1 "ATTER.POS".
void lnd_start_flight();
// Once a frame after the world is drawn: above 60 units over the runway
// object the brake is released; between 60 and 15 units the landing holds
// inside the box (60 along x, 150 along z) with the gear down and ends
// once braked to a stop; anywhere else it fails (landed 0, finished 1).
void lnd_touchdown_test();
// What a failed landing costs: the hold's satellites and modules into
// used_items (each once, while there is room), hold and crew places
// emptied, 10,000 from the capital, the energies and life support 0. The
// caller ends the game when the capital falls below 0.
void lnd_failure_losses();
// The panel on gx_screen: one readout a frame in turn (the sink rate
// first), the attitude marks, the track plot, the heading display when the
// heading changed.
void lnd_draw_instruments();
// text onto work at (x, y), 8 pixels a character whatever the font.
void lnd_write_text(const char* text, int16_t x, int16_t y);
// The flight model's steps, each once a frame.
void lnd_update_speed();
void lnd_brake_step();
void lnd_descent_step();
void lnd_move_viewer();

// The control keys, by scan code; 0 for none.
inline constexpr int16_t LND_KEY_UP = 72;
inline constexpr int16_t LND_KEY_DOWN = 80;
inline constexpr int16_t LND_KEY_LEFT = 75;
inline constexpr int16_t LND_KEY_RIGHT = 77;
inline constexpr int16_t LND_KEY_ENTER = 28;
inline constexpr int16_t LND_KEY_SPACE = 57;
// Keys and mouse, brake and its lamp, idle levelling, flare, steering,
// gear, the stick picture; draws on gx_screen from panel_picture.
void lnd_controls();
// The key the mouse gives at (x, y) with those buttons, against the rest
// place (100, 100): a motion along one axis alone gives none, a tie counts
// as vertical.
int16_t lnd_mouse_key(int16_t x, int16_t y, int16_t buttons);

// The ground grid's look; one set, ground_style, written only by
// lnd_set_ground_style.
struct GroundStyle {
    int16_t range;          // the grid's extent before the spacing shift
    int16_t spacing_shift;  // grid points on multiples of 2^k in x and z
    int16_t dot_colour;     // off depth colouring or off 256 colours
    int16_t depth_shift;    // 0: no depth colouring
    int16_t near_limit;     // below: a five-pixel cross
    int16_t mid_limit;      // below: a second pixel
    int16_t blend_colour;   // kept with the style; no blend is written
};
extern GroundStyle ground_style;

void lnd_set_ground_style(int16_t range, int16_t spacing_shift, int16_t blend_colour, int16_t dot_colour,
                          int16_t depth_shift, int16_t near_size, int16_t mid_size);
// The grid of dots on the ground plane y = 0 around the camera (a kind-0
// pose), projected at distance d with the centre row moved by shift.
void lnd_draw_ground_dots(GxSurface* surface, const Pose3D* camera, int16_t d, int16_t shift);
// Sky and ground split at the projected horizon of the camera (a kind-0
// pose, given one renormalisation step), projected at distance d with the
// centre row moved by shift.
void lnd_draw_horizon(Pose3D* camera, GxSurface* surface, int16_t d, uint8_t ground_colour, uint8_t sky_colour,
                      int16_t shift);
