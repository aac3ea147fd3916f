// The landing's start data and flight model. Every sum and product that
// the machine formed in 16 or 32 bits wraps here through r3d_add32 and its
// sisters, so no signed overflow is left to the compiler.
#include "orv/play/landing.h"

#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orv/play/computer.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

// Shared by the lnd_ functions below. lnd_parse_positions must fill it before lnd_start_flight,
// which uses the runway's object number and start offset. lnd_start_flight must run before the
// flight steps, as they move the viewer it creates. World y grows downwards throughout, so a
// viewer above the runway has the smaller y, and a positive sink rate lowers it.
LandingState landing_state;

// Written out once from 200 cos(2i 3.1416 / 180), truncated: the heading
// display and the motion must agree with the original's rounding.
const int16_t COS200[180] = {
    200, 199, 199, 198, 198, 196, 195, 194, 192, 190, 187, 185, 182, 179, 176,
    173, 169, 165, 161, 157, 153, 148, 143, 138, 133, 128, 123, 117, 111, 105,
    99, 93, 87, 81, 74, 68, 61, 55, 48, 41, 34, 27, 20, 13, 6,
    0, -6, -13, -20, -27, -34, -41, -48, -55, -61, -68, -74, -81, -87, -93,
    -100, -105, -111, -117, -123, -128, -133, -138, -143, -148, -153, -157, -161, -165, -169,
    -173, -176, -179, -182, -185, -187, -190, -192, -194, -195, -196, -198, -198, -199, -199,
    -199, -199, -199, -198, -198, -196, -195, -194, -192, -190, -187, -185, -182, -179, -176,
    -173, -169, -165, -161, -157, -153, -148, -143, -138, -133, -128, -123, -117, -111, -105,
    -99, -93, -87, -81, -74, -68, -61, -55, -48, -41, -34, -27, -20, -13, -6,
    0, 6, 13, 20, 27, 34, 41, 48, 55, 61, 68, 74, 81, 87, 93,
    100, 105, 111, 117, 123, 128, 133, 138, 143, 148, 153, 157, 161, 165, 169,
    173, 176, 179, 182, 185, 187, 190, 192, 194, 195, 196, 198, 198, 199, 199,
};
// Entry i is 200 sin(2i degrees), truncated as above. The two tables don't mirror each other
// exactly: SIN200[15] is 100 but COS200[30], the same angle's sine, is 99. Deriving one from the
// other would therefore change flight paths.
const int16_t SIN200[180] = {
    0, 6, 13, 20, 27, 34, 41, 48, 55, 61, 68, 74, 81, 87, 93,
    100, 105, 111, 117, 123, 128, 133, 138, 143, 148, 153, 157, 161, 165, 169,
    173, 176, 179, 182, 185, 187, 190, 192, 194, 195, 196, 198, 198, 199, 199,
    199, 199, 199, 198, 198, 196, 195, 194, 192, 190, 187, 185, 182, 179, 176,
    173, 169, 165, 161, 157, 153, 148, 143, 138, 133, 128, 123, 117, 111, 105,
    99, 93, 87, 81, 74, 68, 61, 55, 48, 41, 34, 27, 20, 13, 6,
    0, -6, -13, -20, -27, -34, -41, -48, -55, -61, -68, -74, -81, -87, -93,
    -100, -105, -111, -117, -123, -128, -133, -138, -143, -148, -153, -157, -161, -165, -169,
    -173, -176, -179, -182, -185, -187, -190, -192, -194, -195, -196, -198, -198, -199, -199,
    -199, -199, -199, -198, -198, -196, -195, -194, -192, -190, -187, -185, -182, -179, -176,
    -173, -169, -165, -161, -157, -153, -148, -143, -138, -133, -128, -123, -117, -111, -105,
    -99, -93, -87, -81, -74, -68, -61, -55, -48, -41, -34, -27, -20, -13, -6,
};

// Goes back to the member defaults, dropping carried fractions, lamp flags and instrument marks.
// The start data lives in the same structure, so ATTER.POS has to be parsed again afterwards.
void lnd_reset_state() { landing_state = LandingState{}; }

namespace {

// A 32-bit product as the machine's, wrapping.
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// One "%d" from p (not past end): an optional sign and the digits after
// it, accumulated as a 32-bit int that wraps. False when no digit follows.
bool read_number(const uint8_t*& p, const uint8_t* end, int32_t* out) {
    // Works on a copy of the position, so that a failed read leaves p where it was and the caller
    // can skip the whole word.
    const uint8_t* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    if (q >= end || *q < '0' || *q > '9') return false;
    uint32_t v = 0;
    while (q < end && *q >= '0' && *q <= '9') v = v * 10u + uint32_t(*q++ - '0');
    *out = int32_t(negative ? 0u - v : v);
    p = q;
    return true;
}

}  // namespace

// Takes thirteen words separated by blanks, control bytes or bytes from 128 up. A word counts by
// its leading number: "12ab" gives 12 and "ab" gives 0. Words beyond the thirteenth are not looked
// at.
void lnd_parse_positions(const uint8_t* data, int32_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + (size > 0 ? size : 0);
    int32_t n[13] = {};
    for (int32_t& value : n) {
        while (p < end && (*p <= 32 || *p >= 128)) ++p;
        // The text ended before all thirteen words were found; an empty or negative size ends up
        // here on the first one.
        if (p >= end) System_Err(-1, "ATTER.POS");
        // Text that is no number leaves the value 0; its bytes are skipped
        // below with the rest of the word.
        read_number(p, end, &value);
        while (p < end && *p >= 33 && *p <= 127) ++p;
    }
    LandingState& s = landing_state;
    s.runway_object = r3d_low16(n[0]);
    for (int i = 0; i < 3; ++i) s.start_offset[i] = r3d_low16(n[1 + i]);
    s.start_speed = r3d_low16(n[4]);
    s.projection_distance = r3d_low16(n[5]);
    // The words at indexes 6 and 8 are read to keep the later ones in place, but are not stored.
    s.blend_colour_base = uint8_t(uint32_t(n[7]));
    s.fill_colour = uint8_t(uint32_t(n[9]));
    s.track_colour = uint8_t(uint32_t(n[10]));
    s.sky_colour = uint8_t(uint32_t(n[11]));
    s.ground_colour = uint8_t(uint32_t(n[12]));
}

// When the file gives no text, the size passed is 0, so the parser reports the error instead of
// reading through a null pointer.
void lnd_read_positions() {
    uint8_t* text = file_load("ATTER.POS");
    lnd_parse_positions(text, text ? file_loaded_size : 0);
    mem_free(text);
}

// Places the viewer relative to the runway object: its position, plus the start offset, plus on x
// a random draw raised by 500, so that approaches differ from one another.
void lnd_start_flight() {
    LandingState& s = landing_state;
    s.world = r3d_load_world("ATTER.3DW", 0);
    // The object number comes from the text file, so it is checked against the loaded world before
    // it indexes the object table.
    if (s.runway_object < 0 || uint16_t(s.runway_object) >= s.world->object_count) System_Err(-1, "ATTER.POS");
    int32_t rx, ry, rz;
    r3d_get_pose_position(s.world->objects[s.runway_object]->pose, &rx, &ry, &rz);
    const int16_t r = int16_t(sys_random(500) + 500);
    s.viewer = r3d_new_pose_at(POSE_FULL, r3d_add32(r3d_add32(rx, s.start_offset[0]), r),
                               r3d_add32(ry, s.start_offset[1]), r3d_add32(rz, s.start_offset[2]));
    r3d_set_pose_angle(1, s.heading, s.viewer);
    // The height is kept in sixteenths of a unit from here on; lnd_descent_step rebuilds y from
    // it, so both must start out equal.
    s.height16 = mul32(s.viewer->world_y, 16);
}

// Sorts the viewer's height over the runway into three cases. More than 60 above: still flying.
// From 60 to 15 above: a landing if the gear is down and the viewer is less than 60 off in x and
// 150 in z. Anything else, including lower than 15, ends the flight with landed at 0.
void lnd_touchdown_test() {
    LandingState& s = landing_state;
    int32_t vx, vy, vz, rx, ry, rz;
    r3d_get_pose_position(s.viewer, &vx, &vy, &vz);
    r3d_get_pose_position(s.world->objects[s.runway_object]->pose, &rx, &ry, &rz);
    const int32_t h = r3d_sub32(vy, ry);
    if (h < -60) {
        // The brake can't hold in the air; lnd_controls sees the cleared flag at its next call and
        // takes the lamp down.
        s.brake_on = 0;
        return;
    }
    if (h <= -15) {
        const int32_t dx = r3d_sub32(vx, rx), dz = r3d_sub32(vz, rz);
        const bool in_x = dx > -60 && dx < 60, in_z = dz > -150 && dz < 150;
        if (in_x && in_z && s.gear_down) {
            s.landed = 1;
            // Touching down is not yet the end: the flight finishes once lnd_brake_step has
            // brought the base speed to 0.
            if (s.base_speed == 0) {
                kbd_flush();
                s.finished = 1;
            }
            return;
        }
    }
    s.landed = 0;
    s.finished = 1;
}

// Items of the hold go to the used list, except spare parts and experiments, which are lost
// without an entry there. Then the hold and crew are emptied, 10000 is taken from the capital,
// which may go negative, and the energies and life support drop to 0.
void lnd_failure_losses() {
    PimState& p = pim_state;
    for (int16_t i = 0; i < p.hold_count && i < 8; ++i) {
        const CargoSlot item = p.hold_items[i];
        const int16_t kind = item_kind(item);
        if (kind == ITEM_SPARE_PART || kind == ITEM_EXPERIMENT) continue;
        // An item is entered once even if the hold has it twice, and a list already holding 128
        // takes no more.
        bool listed = false;
        for (int16_t j = 0; j < p.used_count && j < 128; ++j) listed = listed || p.used_items[j] == item;
        if (!listed && p.used_count >= 0 && p.used_count < 128) p.used_items[p.used_count++] = item;
    }
    p.hold_count = 0;
    p.crew_count = 0;
    p.crew_items[0] = p.crew_items[1] = -1;
    p.capital = r3d_sub32(p.capital, 10000);
    p.approach_energy = p.orbit_energy = p.life_support = 0;
}

// Splits the base speed into forward speed and sink rate by the glide. Base 500, glide 12, gear
// up: speed 500 * 168 / 180 = 466, sink 2 * (500 - 466) = 68. Glide 0 gives no sink at all.
void lnd_update_speed() {
    LandingState& s = landing_state;
    int16_t b = s.base_speed;
    // The gear costs a fifth of the speed. It is taken from a local copy, so repeated calls don't
    // add up: a base of 500 counts as 400 each time.
    if (s.gear_down) b = int16_t(int16_t(uint16_t(uint16_t(b) * 4u)) / 5);
    s.speed = mul32(b, 180 - s.glide) / 180;
    s.sink_rate = mul32(2, r3d_sub32(b, s.speed));
}

// Each call with the brake on takes off a third of the start speed. With a start speed of 500 the
// third is 166, and the base speed goes 500, 334, 168, 2, then 0.
void lnd_brake_step() {
    LandingState& s = landing_state;
    const int16_t third = int16_t(s.start_speed / 3);
    // A remainder smaller than one third is cut to 0 first, so the subtraction below can't make
    // the speed negative.
    if (s.base_speed < third) s.base_speed = 0;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    if (s.base_speed > 0 && s.brake_on && y > -60) s.base_speed = r3d_sub16(s.base_speed, third);
}

void lnd_descent_step() {
    LandingState& s = landing_state;
    const int32_t next = r3d_add32(s.height16, s.sink_rate);
    // After touchdown a step that would pass below y 0 is dropped, keeping the viewer on the
    // ground.
    if (!(s.landed && next > 0)) s.height16 = next;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    r3d_set_pose_position(s.viewer, x, s.height16 / 16, z);
}

// Moves the viewer along its heading and carries the remainders of the division by 200 to the next
// call. At speed 466 and heading 30, the step is 29 and x gets 29 * 100 = 2900: 14 units, 100 left
// over. The next call has 3000 and moves 15.
void lnd_move_viewer() {
    LandingState& s = landing_state;
    // The tables have one entry per two degrees, so headings 30 and 31 move alike; the heading
    // must be within 0 to 359 to stay inside them.
    const int16_t h = int16_t(s.heading / 2);
    const int32_t speed = s.speed / 16;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    const int32_t qz = r3d_add32(mul32(speed, COS200[h]), s.frac_z);
    z = r3d_add32(z, r3d_low16(qz / 200));
    s.frac_z = int16_t(qz % 200);
    const int32_t qx = r3d_add32(mul32(speed, SIN200[h]), s.frac_x);
    x = r3d_add32(x, r3d_low16(qx / 200));
    s.frac_x = int16_t(qx % 200);
    r3d_set_pose_position(s.viewer, x, y, z);
}

// Turns a mouse reading into one of the flight keys. A single button wins over the position;
// otherwise the larger distance from (100, 100) decides, so (130, 110) is right. Equal distances
// count as vertical.
int16_t lnd_mouse_key(int16_t x, int16_t y, int16_t buttons) {
    if (buttons == 1) return LND_KEY_ENTER;
    if (buttons == 2) return LND_KEY_SPACE;
    const int16_t dx = r3d_sub16(x, 100), dy = r3d_sub16(y, 100);
    if (dx == 0 || dy == 0) return 0;
    const int32_t ax = dx < 0 ? -int32_t(dx) : dx, ay = dy < 0 ? -int32_t(dy) : dy;
    if (ax > ay) return dx > 0 ? LND_KEY_RIGHT : LND_KEY_LEFT;
    return dy > 0 ? LND_KEY_DOWN : LND_KEY_UP;
}

namespace {

// A rectangle of the panel picture onto the screen, opaque.
void panel_blit(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy) {
    gx_blit(landing_state.panel_picture, gx_screen, x1, y1, x2, y2, dx, dy, 0);
}
// Draws a lamp in two pieces that together span y 170 to 199, 18 pixels wide: x 30 for the gear, x
// 48 for the brake.
void lamp_at(int16_t x) {
    panel_blit(142, 55, 159, 74, x, 180);
    panel_blit(32, 55, 47, 62, x, 170);
}
// A turn of the viewer's heading by one degree in direction step, with
// the heading kept in 0..359.
void turn_heading(int16_t step) {
    LandingState& s = landing_state;
    // Adding 360 first keeps the remainder from going negative: from 0, a step of -1 gives 359.
    s.heading = int16_t((s.heading + step + 360) % 360);
    r3d_set_pose_angle(1, step, s.viewer);
}

}  // namespace

// Reduces the input to one key per call, lets the idle and near-ground rules replace it, and then
// applies it to bank, heading and pitch. The order matters: a rule further down overrides the
// pilot's key.
void lnd_controls() {
    LandingState& s = landing_state;
    static const int16_t kKeys[6] = {LND_KEY_UP, LND_KEY_DOWN, LND_KEY_LEFT, LND_KEY_RIGHT, LND_KEY_ENTER, LND_KEY_SPACE};
    int16_t k = 0;
    for (int16_t code : kKeys)
        if (kbd_keys[code]) {
            k = code;
            break;
        }
    kbd_flush();
    if (lib_config.input_device != 0) {
        if (k == 0) {
            int16_t x, y, buttons;
            mou_read(&x, &y, &buttons);
            k = lnd_mouse_key(x, y, buttons);
        }
        mou_set_range(100, 100);
    }
    if (k == LND_KEY_SPACE) {
        if (s.brake_lamp == 0) {
            // The saved rectangle covers exactly what lamp_at(48) paints, so restoring it removes
            // the lamp.
            ui_save_under(1, 48, 170, 65, 199);
            lamp_at(48);
            s.brake_on = 1;
            s.brake_lamp = 1;
        } else {
            s.brake_on = 0;
        }
    }
    // Tests the flags rather than the key, because the brake may also have been released by
    // lnd_touchdown_test.
    if (s.brake_lamp == 1 && s.brake_on == 0) {
        ui_restore_under(1);
        s.brake_lamp = 0;
    }
    // With the brake on there is no steering, and the stick picture stays as it was.
    if (s.brake_on) return;

    if (k == 0) {
        // After ten calls without a key, each further one takes a bank of 1 to 3 back by one
        // towards level. The counter stays at 10 meanwhile, so a bank of 3 is gone on the
        // thirteenth call. Steeper banks are left alone.
        if (++s.idle_frames > 10) {
            s.idle_frames = 10;
            if (s.bank >= 1 && s.bank <= 3) k = LND_KEY_LEFT;
            else if (s.bank >= -3 && s.bank <= -1) k = LND_KEY_RIGHT;
            else if (s.bank == 0) s.idle_frames = 0;
        }
    } else {
        s.idle_frames = 0;
    }
    // The pilot can't flatten the glide below 2; only the near-ground rule further down, which
    // comes after this test, can take it to 0.
    if (s.glide <= 2 && k == LND_KEY_DOWN) k = 0;

    int32_t vx, vy, vz;
    r3d_get_pose_position(s.viewer, &vx, &vy, &vz);
    int32_t rx = 0, ry = 0, rz = 0;
    // No world yet (only before the start): the runway at the origin.
    if (s.world) r3d_get_pose_position(s.world->objects[s.runway_object]->pose, &rx, &ry, &rz);
    // Less than 45 above the runway the craft levels itself. Bank is assigned last and so is
    // removed first; then the glide is brought down to 0, which ends the sinking.
    if (r3d_sub32(vy, ry) > -45) {
        if (s.glide >= 2) k = LND_KEY_DOWN;
        else if (k == LND_KEY_UP || k == LND_KEY_DOWN) k = 0;
        if (s.bank > 0) k = LND_KEY_LEFT;
        else if (s.bank < 0) k = LND_KEY_RIGHT;
    }

    if (vy <= -30) {
        if (k == LND_KEY_RIGHT && s.bank < 20) {
            ++s.bank;
            r3d_set_pose_angle(2, 1, s.viewer);
        } else if (k == LND_KEY_LEFT && s.bank > -20) {
            --s.bank;
            r3d_set_pose_angle(2, -1, s.viewer);
        }
        // Any bank turns the heading by one degree per call; a steeper one doesn't turn faster, it
        // only takes longer to level out.
        const int16_t step = s.bank > 0 ? 1 : s.bank < 0 ? -1 : 0;
        if (step) {
            turn_heading(step);
            // Headings 90, 180 and 270 are stepped over in the direction of the turn: 89 goes to
            // 91, and 91 back to 89. Heading 0 is not skipped, and the compass has its own case
            // for it.
            if (s.heading == 90 || s.heading == 180 || s.heading == 270) turn_heading(step);
        }
        if (k == LND_KEY_DOWN && s.pitch_steps > -8) {
            --s.pitch_steps;
            if (s.glide >= 2) s.glide = int16_t(s.glide - 2);
            r3d_set_pose_angle(0, 1, s.viewer);
        } else if (k == LND_KEY_UP && s.pitch_steps < 9) {
            ++s.pitch_steps;
            if (s.glide < 12) s.glide = int16_t(s.glide + 2);
            if (s.pitch_steps != 9) r3d_set_pose_angle(0, -1, s.viewer);
        }
        if (s.gear_down && vy < -150) {
            gx_shake(1);
            gx_shake(0);
        }
        // The gear goes down once and is not raised again here; later presses do nothing.
        if (k == LND_KEY_ENTER && !s.gear_down) {
            lamp_at(30);
            s.gear_down = 1;
        }
    }

    const int16_t stick = k == LND_KEY_UP ? 1 : k == LND_KEY_DOWN ? 2 : k == LND_KEY_RIGHT ? 3 : k == LND_KEY_LEFT ? 4 : 0;
    // The stick picture is copied only when its position changes.
    if (stick != s.stick_shown) {
        static const int16_t kStickX[5] = {288, 256, 224, 160, 192};
        panel_blit(kStickX[stick], 55, int16_t(kStickX[stick] + 31), 99, 144, 157);
        s.stick_shown = stick;
    }
}

void lnd_write_text(const char* text, int16_t x, int16_t y) {
    for (const char* c = text; *c; ++c) {
        gx_draw_glyph(uint8_t(*c), x, y, landing_state.text_font, 2, 9, 0, landing_state.work);
        x = r3d_add16(x, 8);
    }
}

namespace {

// Digit n of the strip at (x, y); narrow: the five-digit readout's.
void digit_at(int16_t n, int16_t x, int16_t y, bool narrow = false) {
    // Digits sit 8 pixels apart in the strip. The narrow form copies 7 columns instead of 8, since
    // that readout sets them 6 apart instead of 7.
    const int16_t x1 = int16_t(8 * n);
    panel_blit(x1, 73, int16_t(x1 + (narrow ? 6 : 7)), 79, x, y);
}
// The four-digit readout: the thousands from the whole value, the rest
// from its low word.
void four_digits(int32_t v, int16_t x, int16_t y) {
    // Values of 0 to 9999 split into one digit each: 1234 gives 1, 2, 3, 4.
    const int16_t low = r3d_low16(v);
    digit_at(r3d_low16(v / 1000), x, y);
    digit_at(int16_t(low % 1000 / 100), int16_t(x + 7), y);
    digit_at(int16_t(low % 100 / 10), int16_t(x + 14), y);
    digit_at(int16_t(low % 10), int16_t(x + 21), y);
}
// Gives the origin while no world is loaded, so the instruments can be drawn before the flight
// starts.
void runway_position(int32_t* x, int32_t* y, int32_t* z) {
    *x = *y = *z = 0;
    if (landing_state.world)
        r3d_get_pose_position(landing_state.world->objects[landing_state.runway_object]->pose, x, y, z);
}

}  // namespace

void lnd_draw_instruments() {
    LandingState& s = landing_state;
    int32_t vx, vy, vz, rx, ry, rz;
    r3d_get_pose_position(s.viewer, &vx, &vy, &vz);
    runway_position(&rx, &ry, &rz);
    // One number readout is refreshed per call, in turn: altitude, sink rate, speed, distance. The
    // last sets the phase to -1, so each is renewed every fourth call, while the marks and the
    // track are handled on every call.
    ++s.readout_phase;
    if (s.readout_phase == 0) {
        // y grows downwards, hence runway minus viewer; the 30 makes a viewer 30 above the runway
        // read 0, and lower ones are held at 0.
        int32_t alt = r3d_sub32(r3d_sub32(ry, vy), 30);
        four_digits(alt < 0 ? 0 : alt, 36, 158);
    } else if (s.readout_phase == 1) {
        if (s.sink_rate >= 0) panel_blit(0, 82, 7, 90, 74, 158);
        else panel_blit(8, 82, 15, 90, 74, 158);
        const int32_t m = s.sink_rate < 0 ? int32_t(0u - uint32_t(s.sink_rate)) : s.sink_rate;
        const int16_t low = r3d_low16(s.sink_rate);
        const int16_t lm = low < 0 ? int16_t(-int32_t(low)) : low;
        digit_at(r3d_low16(m / 100), 81, 158);
        digit_at(int16_t(lm % 100 / 10), 88, 158);
        digit_at(int16_t(lm % 10), 95, 158);
    } else if (s.readout_phase == 2) {
        four_digits(s.speed, 110, 158);
    } else {
        const int32_t dist = r3d_sub32(rz, vz);
        const int16_t low = r3d_low16(dist);
        digit_at(r3d_low16(dist / 10000), 110, 170, true);
        digit_at(int16_t(low % 10000 / 1000), 116, 170, true);
        digit_at(int16_t(low % 1000 / 100), 122, 170, true);
        digit_at(int16_t(low % 100 / 10), 128, 170, true);
        digit_at(int16_t(low % 10), 134, 170, true);
        s.readout_phase = -1;
    }

    // The old mark is painted over before the new one is placed, under the same limits, so a
    // position outside the scale neither draws nor erases anything.
    if (s.bank_mark_x >= 73 && s.bank_mark_x <= 115)
        gx_fill_rect(gx_screen, s.bank_mark_x, 196, int16_t(s.bank_mark_x + 1), 197, 0);
    s.bank_mark_x = r3d_add16(s.bank, 93);
    if (s.bank_mark_x >= 73 && s.bank_mark_x <= 115) panel_blit(120, 76, 121, 77, s.bank_mark_x, 196);
    if (s.pitch_mark_y >= 171 && s.pitch_mark_y <= 188)
        gx_fill_rect(gx_screen, 93, s.pitch_mark_y, 94, int16_t(s.pitch_mark_y + 1), 0);
    // Pitch steps of -8 to 9 give y 188 to 171, exactly the limits tested here.
    s.pitch_mark_y = r3d_sub16(180, s.pitch_steps);
    if (s.pitch_mark_y >= 171 && s.pitch_mark_y <= 188) panel_blit(120, 76, 121, 77, 93, s.pitch_mark_y);

    // The runway sits at (305, 176) on the map, with 38 units of z or 45 of x to a pixel. A viewer
    // 1900 short in z is 50 pixels left, at 255. Earlier pixels aren't erased, so the path builds
    // up as a trail.
    const int16_t a = r3d_low16(r3d_sub32(vz, rz) / 38), b = r3d_low16(r3d_sub32(vx, rx) / 45);
    const int32_t px = int32_t(a) + 305, py = int32_t(b) + 176;
    if (px > 241 && px < 316 && py > 163 && py < 194) gx_put_pixel(int16_t(px), int16_t(py), s.track_colour, gx_screen);

    if (s.heading != s.shown_heading) {
        // The number shown is 90 ahead of the internal heading: 300 reads as 030.
        const int16_t v = int16_t((s.heading + 90) % 360);
        digit_at(int16_t(v / 100), 193, 158);
        digit_at(int16_t(v % 100 / 10), 200, 158);
        digit_at(int16_t(v % 10), 207, 158);
        gx_fill_rect(gx_screen, 178, 158, 185, 166, s.fill_colour);
        gx_fill_rect(gx_screen, 222, 158, 229, 166, s.fill_colour);
        // The compass marks of 0, 90, 180, 270 as rectangles of the panel.
        static const int16_t kMark[4][2] = {{24, 29}, {16, 19}, {0, 7}, {8, 12}};
        int16_t lower, upper;
        // The marks are the quarters on either side of the heading: 100 lies between 1 and 2. At
        // exactly 0 the division would give 0 and 1, so its neighbours 3 and 1 are set by hand.
        if (s.heading == 0) {
            lower = 3;
            upper = 1;
        } else {
            lower = int16_t(s.heading / 90 % 4);
            upper = int16_t((lower + 1) % 4);
        }
        gx_blit(s.panel_picture, gx_screen, kMark[lower][0], 55, kMark[lower][1], 62, 178, 158, 3);
        gx_blit(s.panel_picture, gx_screen, kMark[upper][0], 55, kMark[upper][1], 62, 222, 158, 3);
        if (s.heading < 180) {
            gx_blit(s.panel_picture, gx_screen, 80, 76, 87, 83, 186, 159, 3);  // A
            gx_blit(s.panel_picture, gx_screen, 88, 70, 95, 75, 216, 159, 3);  // B
        } else if (s.heading > 180) {
            gx_blit(s.panel_picture, gx_screen, 80, 70, 87, 75, 186, 159, 3);  // A'
            gx_blit(s.panel_picture, gx_screen, 88, 76, 95, 83, 216, 159, 3);  // B'
        }
        if (s.heading == 0) gx_blit(s.panel_picture, gx_screen, 88, 76, 95, 83, 216, 159, 3);
        // Remembered last, so the compass is left untouched until the heading changes again.
        s.shown_heading = s.heading;
    }
}
