// Fixed-point maths of the flight simulator: products and quotients with
// their shifts, saturating division, approximate distances, the integer
// square root, table-driven trigonometry, 16- and 32-bit vectors, angle
// and direction conversions, interpolation and 32-bit random numbers.
// Everything in the simulator that moves or is drawn computes through it.
//
// Formats: unit values are signed 16-bit with 14 fraction bits (16384 is
// 1.0). Angles are 16-bit, 65536 a turn (0x4000 is 90 degrees), read signed
// or unsigned as convenient and wrapping. World positions are 32-bit
// (x, y horizontal, z up, ground at 0). Heading 0 points along +y and grows
// toward -x: pitch p and heading h give the direction
// (-cos p sin h, cos p cos h, sin p). The trigonometric tables step in 16
// angle units, and the inverse functions answer multiples of 16.
#pragma once
#include <cstdint>

// The vectors and angle records sit inside the program's byte layouts
// (display objects of 75 bytes lie back to back at odd addresses), so
// they are packed: any address is a valid one. Read their fields by value;
// a reference bound to a field at an odd address would be misaligned.
#pragma pack(push, 1)
struct Vec3 {
    int16_t x, y, z;
};
struct LVec3 {
    int32_t x, y, z;
};
struct Angles {
    int16_t pitch, roll, heading;
};
#pragma pack(pop)
static_assert(sizeof(Vec3) == 6 && sizeof(LVec3) == 12 && sizeof(Angles) == 6);

// Products, shifts and quotients.
int32_t fx_mul(int16_t a, int16_t b);
int32_t fx_mul32(int16_t a, int16_t b);              // 0 at once when a is 0
int16_t fx_mul_shr10(int16_t a, int16_t b);           // bits 10..25 of the product
int16_t fx_mul_shr(int16_t a, int16_t b, uint16_t n); // product >> n unsigned, low word
int32_t fx_shr32(int32_t v, uint16_t n);              // arithmetic; 32 or more: 0 or -1
int16_t fx_bit_length(uint32_t v);                    // 0 for 0, 17 for 0x10000
int16_t bit_length32(int32_t v);                      // the same by halving
// a / b toward zero, saturated: |a| > |b| * 32767 (unsigned) gives 32767
// with equal signs (b = 0 counts as positive), else -32768. 0 / 0 gives 0.
int16_t fx_div32_sat(int32_t a, int16_t b);
// Newton steps from 2^k - 1 above the root; the answer is the last
// quotient. Callers pass tolerance 4. A negative a answers 0.
int32_t isqrt32(int32_t a, int16_t tolerance);
int16_t clamp_range(int16_t v, int16_t lo, int16_t hi);
// a - b as a signed angle (0x8000 taken as 0x8001), limited to -limit..limit.
int16_t clamp_delta(int16_t a, int16_t b, int16_t limit);
// v mapped from a0..a1 onto b0..b1, not clamped; a1 = a0 gives b0 for
// v = a0 and the saturated end otherwise.
int16_t interpolate_range(int16_t v, int16_t a0, int16_t a1, int16_t b0, int16_t b1);
// Decrements; 1 while still positive, else stores 0 and answers 0.
int16_t count_down(int16_t* counter);

// Distances: the approximations lie about 3 % below to 7 % above the
// true length.
uint32_t fx_approx_len2(uint32_t a, uint32_t b);  // max + min/4 + min/8
int32_t fx_dist2d(const LVec3* a, const LVec3* b);
int32_t fx_dist3d(const LVec3* a, const LVec3* b);
// The sum of squares saturates at 2^31 - 1 rather than wrapping.
int32_t vec2_length(int16_t x, int16_t y);
int32_t vec3_length(const Vec3* v);

// Trigonometry.
int16_t fx_cos(uint16_t angle);
int16_t fx_sin(uint16_t angle);
int16_t mul_cos(int16_t a, uint16_t angle);  // (a cos) >> 14
int16_t mul_sin(int16_t a, uint16_t angle);  // (a sin) >> 14
// For unit values; beyond +-16384 the end of the table is read (+-90 deg).
int16_t fx_asin(int16_t v);
// 0..16384 gives 0..0x4000; a negative value gives 0x8000 - acos(|v|).
int16_t fx_acos(int16_t v);
// The angle of (a, b) from the +a axis toward +b.
uint16_t fx_atan2(int16_t a, int16_t b);
int16_t fx_atan_table(int16_t index);  // 0..511
// The heading of the horizontal vector (dx, dy): (0, +) 0, (+, 0) 0xC000,
// (0, -) 0x8000, (0, 0) 0.
uint16_t fx_atan2_long(int32_t dx, int32_t dy);
int32_t r3_dot3(const Vec3* a, const Vec3* b);

// 16-bit vectors, in place on the first argument, which is returned.
Vec3* vec3_add(Vec3* v, const Vec3* w);
Vec3* vec3_sub(Vec3* v, const Vec3* w);
Vec3* vec3_negate(Vec3* v);
Vec3* vec3_scale(Vec3* v, int16_t f);                   // v f >> 14
Vec3* vec3_muldiv(Vec3* v, int16_t a, int16_t b);       // fx_div32_sat(v a, b)
Vec3* vec3_from_lvec3(Vec3* v, const LVec3* w);         // low words
Vec3* vec2_rotate(Vec3* v, uint16_t angle);             // x and y; z kept

// 32-bit vectors, in place on the first argument.
LVec3* lvec3_add(LVec3* v, const LVec3* w);
LVec3* lvec3_sub(LVec3* v, const LVec3* w);
LVec3* lvec3_add_vec3(LVec3* v, const Vec3* w);
LVec3* lvec3_sub_vec3(LVec3* v, const Vec3* w);
LVec3* lvec3_from_vec3(LVec3* v, const Vec3* w);
// Adds the velocity scaled by the frame time (time_scale_dither each).
LVec3* lvec3_add_timed(LVec3* v, const Vec3* velocity);
LVec3* lvec3_sub_timed(LVec3* v, const Vec3* velocity);
// Moves by a 16-bit distance along the direction of the angle record.
LVec3* lvec3_move(LVec3* v, const Angles* a, int16_t distance);
LVec3* lvec3_move_timed(LVec3* v, const Angles* a, int16_t distance);

// Angles and directions.
Vec3* vec3_from_angles(Vec3* out, const Angles* a);
// Heading and pitch from origin to target (roll untouched); answers the
// approximate horizontal distance.
int32_t angles_between(Angles* out, const LVec3* target, const LVec3* origin);
int16_t pitch_between(const LVec3* target, const LVec3* origin);
int16_t heading_between(const LVec3* target, const LVec3* origin);
void angles_of_vector(Angles* out, const Vec3* v);

// Scale and interpolation. normalize_shift halves |v| until it fits 15
// bits; the module shift becomes the count, and the pointed word (when
// given) is increased by it, so that a caller can add up several.
extern int16_t fx_norm_shift;
int16_t normalize_shift(int32_t v, int16_t* shift);
int32_t denormalize_shift(int16_t v);  // v << the module shift
int32_t lerp32(int32_t a, int32_t b, int16_t t, int16_t n);

// Random numbers on random16.
uint32_t random32();            // second draw high, first draw low
int32_t random_below(int32_t n);  // 0..n-1; 0 for n of 0 or less

// Small operations.
void zero_fill(void* area, uint16_t count);
void swap_words(int16_t* a, int16_t* b);
// Decimal text in a static buffer, valid until the next call.
const char* int_to_text(int16_t value);
