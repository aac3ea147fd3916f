// The worked examples of the shared numerics in two tables, each row
// calling its routine by name: the frame-time scale and the utilities; the
// approach controller, the random generator, the rectangles and the line
// steppers.
#include "v32sim/game/approach.h"
#include "v32sim/world/lerp.h"
#include "v32sim/game/util.h"
#include "v32sim/world/random.h"
#include "v32sim/world/rect.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A row pairs a callable with the text it must return, so results as unlike as integers, strings,
// rectangles and pairs of numbers all go through one string comparison in run. The helpers below
// turn each result into that text. Rows run in table order and share the global time and random
// state, so a row that depends on that state sets it up itself.
struct Case {
    const char* label;
    std::function<std::string()> call;
    std::string expected;
};

// A failed row is reported with its label and the loop goes on, since EXPECT_EQ does not return.
// The time reset after the loop is therefore always reached, and a scale of 512 left by a row does
// not leak into the next test.
void run(const Case* cases, size_t n) {
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(cases[k].call(), cases[k].expected) << cases[k].label;
    time_reset();
}

std::string num(int64_t v) { return std::to_string(v); }

// The scale after a frame of ticks at the rate.
std::string scale_after(int16_t rate, int16_t ticks) {
    // Starting from a reset keeps the rate and scale of the previous row out of this one. The rate
    // must be set before the update that uses it: 6 ticks at rate 40 give 256 * 6 / 40 = 38.4,
    // read back as 38.
    time_reset();
    time_set_rate(rate);
    time_update(ticks);
    return num(time_scale());
}

// 100 ticks at rate 40 would be 256 * 100 / 40 = 640, which the upper clamp brings to 512, a
// factor of two. So 200 becomes 400, while 32000 would double to 64000 and saturates at 32767.
void at_scale_512() {
    time_reset();
    time_set_rate(40);
    time_update(100);
}

TEST(WorkedExamples, FrameTimeAndUtilities) {
    const Case cases[] = {
        {"time_compute_scale(40, 6)", [] { return num(time_compute_scale(40, 6)); }, "38"},
        {"time_compute_scale(40, 2): the lower clamp", [] { return num(time_compute_scale(40, 2)); }, "32"},
        {"time_compute_scale(40, 100): the upper clamp", [] { return num(time_compute_scale(40, 100)); }, "512"},
        {"time_update(6) at rate 40", [] { return scale_after(40, 6); }, "38"},
        {"time_update(2) at rate 40", [] { return scale_after(40, 2); }, "32"},
        {"time_update(100) at rate 40", [] { return scale_after(40, 100); }, "512"},
        {"time_reset: scale 256",
         [] {
             // The scale is moved off 256 first, so the 256 read afterwards can only come from the
             // reset.
             at_scale_512();
             time_reset();
             return num(time_scale());
         },
         "256"},
        {"time_scale_value(200) at 512", [] { at_scale_512(); return num(time_scale_value(200)); }, "400"},
        {"time_scale_value(32000) at 512: saturated", [] { at_scale_512(); return num(time_scale_value(32000)); },
         "32767"},
        {"time_scale_value(-32000) at 512", [] { at_scale_512(); return num(time_scale_value(-32000)); }, "-32767"},
        {"util_heading_deg(0): north reads 360", [] { return num(util_heading_deg(0)); }, "360"},
        {"util_heading_deg(0x4000)", [] { return num(util_heading_deg(0x4000)); }, "270"},
        {"util_change_ext(trr3V32, TBL)", [] { return std::string(util_change_ext("trr3V32", "TBL")); },
         "trr3V32.TBL"},
        {"util_change_ext(a.b.c, X): from the first dot", [] { return std::string(util_change_ext("a.b.c", "X")); },
         "a.X"},
        {"util_itoa_pad(7, 4, '0')", [] { return std::string(util_itoa_pad(7, 4, '0')); }, "0007"},
        {"util_itoa_pad(12345, 2, '0'): wider than the width",
         [] { return std::string(util_itoa_pad(12345, 2, '0')); }, "12345"},
        {"util_itoa_pad(12345, -1, ' ')", [] { return std::string(util_itoa_pad(12345, -1, ' ')); }, "12345"},
        {"util_ltoa_pad(123456, 8, ' ')", [] { return std::string(util_ltoa_pad(123456, 8, ' ')); }, "  123456"},
        {"util_to_km(3280)", [] { return num(util_to_km(3280)); }, "2"},
        {"util_to_kph(32)", [] { return num(util_to_kph(32)); }, "100"},
        {"util_angle_to_deg(0x4000)", [] { return num(util_angle_to_deg(0x4000)); }, "90"},
    };
    run(cases, std::size(cases));
}

// Table and both indices go back together, because the draw expected by the table, word 24 added
// into word 55, depends on all three.
void restore_random() {
    std::memcpy(random_table, random_table_initial, sizeof random_table);
    random_i = 24;
    random_j = 55;
}

// The words random16's first draw changed, and which word was added.
std::string first_draw() {
    restore_random();
    const uint16_t r = random16();
    std::string s;
    for (int k = 0; k < 56; ++k)
        if (random_table[k] != random_table_initial[k]) s += num(k) + " ";
    // The operands are promoted to int, so the cast is needed to wrap the sum to 16 bits as the
    // draw does: 0x9000 + 0x8000 must compare as 0x1000. Each matching word is appended, so a
    // second word of equal value would show up as an extra "+k".
    for (int k = 0; k < 56; ++k)
        if (uint16_t(random_table_initial[55] + random_table_initial[k]) == r) s += "+" + num(k);
    return s;
}

std::string approach(int16_t value, int16_t target, int16_t step) {
    // The call changes the local copy of value, so it stands in its own statement, before value is
    // formatted. From 10 toward 3 by 2 it leaves 8 and returns 8 - 3 = 5; a step of 10 stops at 3
    // instead of passing it.
    const int16_t left = acc_approach(&value, target, step);
    return num(value) + " left " + num(left);
}

// Only the two inputs are set, the rest starts at zero. For 128 and shift 3 the expected figures
// are 128 / 8 = 16, 16 / 8 = 2 and 128 * 8 = 1024.
std::string setup(int16_t max_velocity, int16_t shift) {
    AccelController c{};
    c.max_velocity = max_velocity;
    c.shift = shift;
    acc_controller_setup(&c);
    return num(c.accel_limit) + " " + num(c.jerk) + " " + num(c.near_band);
}

// A null pointer, the answer for rectangles without overlap, gets its own text, so a row can
// expect it like any other result.
std::string text(const Rect* r) {
    return r ? num(r->x) + "," + num(r->y) + " " + num(r->width) + "x" + num(r->height) : "null";
}

std::string slider_at(int16_t index) {
    // A new stepper for each row keeps one evaluation from affecting another. At index 31 the line
    // is at 255 * 31 / 62 = 127.5, read as 127.
    LerpStepper s{};
    lerp_setup(&s, 0, 0, 62, 255);
    return num(lerp_eval(&s, index));
}

TEST(WorkedExamples, ApproachRandomRectanglesAndLines) {
    // The neighbours begin exactly where a ends, at 10, and that shared edge is no overlap for
    // rect_intersect. For rect_contains the edge lines of box, x = 10 + 5 = 15 and y = 20 + 7 =
    // 27, still count as inside.
    const Rect a{0, 0, 10, 10}, right{10, 0, 10, 10}, below{0, 10, 10, 10}, over{5, 6, 10, 10}, box{10, 20, 5, 7};
    // The rectangle rows capture by reference, so the rectangles above must outlive the run call.
    const Case cases[] = {
        {"acc_approach(10, 3, 10): stops at 3", [] { return approach(10, 3, 10); }, "3 left 0"},
        {"acc_approach(10, 3, 2)", [] { return approach(10, 3, 2); }, "8 left 5"},
        {"acc_controller_setup(128, 3): limit, jerk, band", [] { return setup(128, 3); }, "16 2 1024"},
        {"random16(): word 55 changed, by word 24", [] { return first_draw(); }, "55 +24"},
        {"rect_intersect of rectangles touching at the right", [&] { return text(rect_intersect(&a, &right)); },
         "null"},
        {"rect_intersect of rectangles touching at the bottom", [&] { return text(rect_intersect(&a, &below)); },
         "null"},
        {"rect_intersect overlapping", [&] { return text(rect_intersect(&a, &over)); }, "5,6 5x4"},
        {"rect_contains on the right edge line", [&] { return num(rect_contains(&box, 15, 22)); }, "1"},
        {"rect_contains on the bottom edge line", [&] { return num(rect_contains(&box, 12, 27)); }, "1"},
        {"rect_contains past the far corner", [&] { return num(rect_contains(&box, 16, 28)); }, "0"},
        {"rect_from_corners(5, 9, 2, 3)", [] { return text(rect_from_corners(5, 9, 2, 3)); }, "2,3 4x7"},
        {"lerp_setup(0, 0, 62, 255): step",
         [] {
             LerpStepper s{};
             lerp_setup(&s, 0, 0, 62, 255);
             // The step is in 1/65536 units: 255 * 65536 / 62 = 269543, rounded down.
             return num(s.step);
         },
         "269543"},
        {"lerp_setup(0, 0, 62, 255): starting fraction",
         [] {
             LerpStepper s{};
             lerp_setup(&s, 0, 0, 62, 255);
             // The expected fraction equals the low 16 bits of the step: 269543 - 4 * 65536 =
             // 7399.
             return num(s.value.fraction);
         },
         "7399"},
        {"lerp_eval at 31", [] { return slider_at(31); }, "127"},
        {"lerp_eval at 62", [] { return slider_at(62); }, "255"},
        {"lerp_eval at 100: clamped to 62", [] { return slider_at(100); }, "255"},
        {"lerp_setup(5, 7, 5, 100): a zero-count line stays at its start",
         [] {
             // Both ends have x = 5, so there are no steps to divide the rise from 7 to 100 by;
             // the step is 0 and even index 9 gives 7.
             LerpStepper s{};
             const int16_t at = lerp_setup(&s, 5, 7, 5, 100);
             return num(at) + " " + num(lerp_eval(&s, 9)) + " step " + num(s.step);
         },
         "7 7 step 0"},
        {"lerp_setup_step with count 0", [] {
             // Value and step start nonzero, so the zeros in the result show that the call cleared
             // them.
             Fixed16 v{0x1234, 5};
             int32_t step = 9 << 16;
             const int16_t answer = lerp_setup_step(&v, &step, 0);
             return num(answer) + " " + num(step) + " " + num(v.fraction);
         },
         "0 0 0"},
    };
    run(cases, std::size(cases));
    // first_draw leaves the generator one draw on; this puts it back for whatever runs next in the
    // process.
    restore_random();
}

}  // namespace
