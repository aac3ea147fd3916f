/*
 * Fixed-point arithmetic for the world: saturating division, square roots, trigonometry by table,
 * vectors, and directions between points. A full turn is 65536 and the tables step through it in
 * 4096 parts, so angles lose their low four bits; unit values are scaled by 2^14, which shr14
 * takes out after a product. Sums wrap at their width unless a function saturates. Two pieces of
 * state outlive a call: fx_norm_shift, which links normalize_shift to denormalize_shift, and the
 * text buffer of int_to_text.
 */
#include "v32sim/world/fxmath.h"

#include "v32sim/world/random.h"
#include "v32sim/world/tables/trig_tables.h"
#include "v32sim/world/time.h"

#include <bit>
#include <cstring>

namespace {

// Wrapping arithmetic in the widths of the original registers.
int16_t add16(int16_t a, int16_t b) { return int16_t(uint16_t(a) + uint16_t(b)); }
int16_t sub16(int16_t a, int16_t b) { return int16_t(uint16_t(a) - uint16_t(b)); }
// Negating -32768 wraps back to -32768.
int16_t neg16(int16_t a) { return int16_t(0u - uint16_t(a)); }
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// The unsigned result has room for 2^31, the magnitude of the most negative value.
uint32_t abs32(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }
// The arithmetic shift rounds down, not toward zero: -1 stays -1.
int16_t shr14(int32_t p) { return int16_t(p >> 14); }

} // namespace

int32_t fx_mul(int16_t a, int16_t b) { return int32_t(a) * b; }

int32_t fx_mul32(int16_t a, int16_t b) { return a == 0 ? 0 : int32_t(a) * b; }

int16_t fx_mul_shr10(int16_t a, int16_t b) { return int16_t(uint16_t(uint32_t(int32_t(a) * b) >> 10)); }

int16_t fx_mul_shr(int16_t a, int16_t b, uint16_t n) {
    // The count is taken modulo 32 and the shift brings in zeros, so above 16 a negative product
    // loses its sign: -1 times 1 with n = 31 gives 1.
    return int16_t(uint16_t(uint32_t(int32_t(a) * b) >> (n & 31u)));
}

int32_t fx_shr32(int32_t v, uint16_t n) {
    // C++ leaves a shift by 32 or more undefined, so the sign fill is answered directly.
    if (n >= 32) return v < 0 ? -1 : 0;
    return v >> n;
}

int16_t fx_bit_length(uint32_t v) { return int16_t(std::bit_width(v)); }

// The count that repeated halving gives, found at once. Halving a negative
// value would never reach 0; callers pass none.
int16_t bit_length32(int32_t v) { return v < 0 ? 32 : int16_t(std::bit_width(uint32_t(v))); }

int16_t fx_div32_sat(int32_t a, int16_t b) {
    uint32_t ma = abs32(a);
    uint32_t mb = b < 0 ? uint32_t(-int32_t(b)) : uint32_t(b);
    bool negative = (a < 0) != (b < 0);
    // Testing by multiplication avoids dividing first and also catches b = 0. 70000 / 2 saturates
    // because 70000 exceeds 2 * 32767. Past this test the quotient fits 16 bits.
    if (ma > mb * 32767u) return negative ? int16_t(-32768) : int16_t(32767);
    // 0 / 0 answers 0 (|a| > 0 with b = 0 has saturated above).
    if (mb == 0) return 0;
    uint32_t q = ma / mb;
    return negative ? int16_t(-int32_t(q)) : int16_t(q);
}

namespace {

// The first divisor is always 2^k - 1 (k = 1..16): its quotient comes from
// a multiply by the rounded-up reciprocal, exact for every 31-bit dividend.
struct FirstDivisor {
    uint64_t magic;
    unsigned shift;
};
constexpr FirstDivisor first_divisor(unsigned k) {
    uint64_t d = (uint64_t(1) << k) - 1u;
    unsigned shift = 31u + k;
    // This is 2^shift / d rounded up. For k = 1 the divisor is 1 and the magic is 2^32, which the
    // shift of 32 takes out again.
    return {((uint64_t(1) << shift) + d - 1u) / d, shift};
}
constexpr FirstDivisor kFirst[17] = {
    {0, 0},             first_divisor(1),  first_divisor(2),  first_divisor(3),  first_divisor(4),
    first_divisor(5),   first_divisor(6),  first_divisor(7),  first_divisor(8),  first_divisor(9),
    first_divisor(10),  first_divisor(11), first_divisor(12), first_divisor(13), first_divisor(14),
    first_divisor(15),  first_divisor(16),
};

} // namespace

// Newton's method from a divisor chosen by bit length, stopping once quotient plus tolerance
// reaches the divisor. For a = 100 and tolerance 4, k is 4 and d 15, giving q = 6; the next d is
// 10 and the answer 10. A negative a answers 0.
int32_t isqrt32(int32_t a, int16_t tolerance) {
    if (a < 0) return 0;
    // k is at most 16 here, so d = 2^k - 1 is never the "k of 32 or more" case.
    unsigned k = unsigned(bit_length32(a) >> 1) + 1u;
    int32_t d = int32_t((uint32_t(1) << k) - 1u);
    int32_t q = int32_t((uint64_t(uint32_t(a)) * kFirst[k].magic) >> kFirst[k].shift);
    // d stays at least 1: it only moves to (d + q) / 2 with d > q + tol.
    // Both are positive, so the unsigned quotient is the signed one.
    while (add32(q, tolerance) < d) {
        d = add32(d, q) >> 1;
        q = int32_t(uint32_t(a) / uint32_t(d));
    }
    return q;
}

int16_t clamp_range(int16_t v, int16_t lo, int16_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

int16_t clamp_delta(int16_t a, int16_t b, int16_t limit) {
    // The difference wraps, so for angles it goes the short way round: -32000 minus 32000 gives
    // 1536.
    int16_t d = sub16(a, b);
    // -32768 has no positive counterpart, so it is moved to -32767 to keep the range symmetric.
    if (d == int16_t(-32768)) d = -32767;
    if (d > limit) return limit;
    if (d < neg16(limit)) return neg16(limit);
    return d;
}

// Linear mapping without a clamp, so a v outside a0 to a1 extrapolates. v = 15 in 10 to 20 mapped
// onto 0 to 100 gives 500 / 10 = 50.
int16_t interpolate_range(int16_t v, int16_t a0, int16_t a1, int16_t b0, int16_t b1) {
    int32_t p = int32_t(sub16(v, a0)) * sub16(b1, b0);
    return add16(b0, fx_div32_sat(p, sub16(a1, a0)));
}

// Answers 1 while something is left after the decrement: a counter of 2 gives 1, a counter of 1
// gives 0. Zero and negative counters are held at 0.
int16_t count_down(int16_t* counter) {
    int32_t c = int32_t(*counter) - 1;
    if (c > 0) {
        *counter = int16_t(c);
        return 1;
    }
    *counter = 0;
    return 0;
}

// Estimates the hypotenuse as the larger leg plus 3/8 of the smaller. Legs 300 and 400 give 400 +
// 75 + 37 = 512 against a true 500.
uint32_t fx_approx_len2(uint32_t a, uint32_t b) {
    uint32_t hi = a > b ? a : b, lo = a > b ? b : a;
    return hi + (lo >> 2) + (lo >> 3);
}

int32_t fx_dist2d(const LVec3* a, const LVec3* b) {
    return int32_t(fx_approx_len2(abs32(sub32(a->x, b->x)), abs32(sub32(a->y, b->y))));
}

// The estimate is applied twice, first across the ground and then with the height, so the errors
// of both steps add up.
int32_t fx_dist3d(const LVec3* a, const LVec3* b) {
    return int32_t(fx_approx_len2(uint32_t(fx_dist2d(a, b)), abs32(sub32(a->z, b->z))));
}

namespace {
// Two squares of -32768 already make 2^31, one more than isqrt32's signed argument can hold.
int32_t saturated_sum(int64_t s) { return s > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(s); }
} // namespace

int32_t vec2_length(int16_t x, int16_t y) {
    return isqrt32(saturated_sum(int64_t(x) * x + int64_t(y) * y), 4);
}

int32_t vec3_length(const Vec3* v) {
    return isqrt32(saturated_sum(int64_t(v->x) * v->x + int64_t(v->y) * v->y + int64_t(v->z) * v->z), 4);
}

// The cosine is symmetric about the half turn, so index 3072 reads entry 1024. Index 2048 maps to
// itself, so the table has to include that entry.
int16_t fx_cos(uint16_t angle) {
    unsigned i = angle >> 4;
    // The second half turn folds onto the first.
    if (i & 0x800u) i = 4096u - i;
    return fx_cos_table[i];
}

// Adding 0xC000 is subtracting a quarter turn modulo 65536, and the sine is the cosine a quarter
// turn back.
int16_t fx_sin(uint16_t angle) { return fx_cos(uint16_t(angle + 0xC000u)); }

int16_t mul_cos(int16_t a, uint16_t angle) { return shr14(int32_t(a) * fx_cos(angle)); }

int16_t mul_sin(int16_t a, uint16_t angle) { return shr14(int32_t(a) * fx_sin(angle)); }

namespace {
// |v| >> 5, held to the table: a value beyond the unit range reads the last
// entry rather than past the end.
unsigned inverse_index(int16_t v) {
    // A unit value of 16384 gives index 512, the last entry.
    unsigned i = (v < 0 ? unsigned(-int32_t(v)) : unsigned(v)) >> 5;
    return i > 512u ? 512u : i;
}
} // namespace

int16_t fx_asin(int16_t v) {
    unsigned t = unsigned(fx_asin_tab[inverse_index(v)]);
    // 4096 is a full turn, so this negates the angle; for t = 0 the shifted result wraps to 0.
    if (v < 0) t = 4096u - t;
    return int16_t(uint16_t(t << 4));
}

int16_t fx_acos(int16_t v) {
    unsigned t = unsigned(fx_acos_tab[inverse_index(v)]);
    // 2048 is half a turn: the arc cosine of -v is half a turn less that of v.
    if (v < 0) t = 2048u - t;
    return int16_t(uint16_t(t << 4));
}

// The angle runs from the a axis toward b, so (1, 0) gives 0 and (0, 1) gives 0x4000. The smaller
// magnitude is divided by the larger, which keeps the index below 512, and the signs then unfold
// the quadrant. For (-5, -5), t goes 0x200, 0x600, 0xA00, which answers 0xA000.
uint16_t fx_atan2(int16_t a, int16_t b) {
    uint32_t ma = a < 0 ? uint32_t(-int32_t(a)) : uint32_t(a);
    uint32_t mb = b < 0 ? uint32_t(-int32_t(b)) : uint32_t(b);
    unsigned t;
    if (ma == 0 && mb == 0) return 0;
    if (ma == 0)
        t = 0x400;
    else if (mb == 0)
        t = 0;
    else if (ma == mb)
        t = 0x200;
    else if (ma > mb)
        t = unsigned(fx_atan_tab[(mb * 512u) / ma]);
    else
        t = 0x400u - unsigned(fx_atan_tab[(ma * 512u) / mb]);
    if (a < 0) t = 0x800u - t;
    if (b < 0) t = 0x1000u - t;
    return uint16_t(t << 4);
}

int16_t fx_atan_table(int16_t index) { return fx_atan_tab[index & 511]; }

uint16_t fx_atan2_long(int32_t a, int32_t b) {
    uint32_t ma = abs32(a), mb = abs32(b);
    unsigned t;
    if (ma == 0)
        t = 0x400;
    else if (mb == 0)
        t = 0;
    else if (ma == mb)
        t = 0x200;
    else {
        // The index (min << 9) / max is formed in 64 bits: in 32 it wraps for
        // a minimum of 2^22 or more and would index outside the table.
        uint32_t lo = ma > mb ? mb : ma, hi = ma > mb ? ma : mb;
        unsigned i = unsigned((uint64_t(lo) << 9) / hi);
        t = ma > mb ? unsigned(fx_atan_tab[i]) : 0x400u - unsigned(fx_atan_tab[i]);
    }
    if (a < 0) t = 0x800u - t;
    if (b < 0) t = 0x1000u - t;
    // Unlike fx_atan2, the result is turned back a quarter, so 0 points along positive b and
    // positive a lies at 0xC000. Two zeros take the ma == 0 branch and also answer 0.
    return uint16_t((t - 0x400u) << 4);
}

int32_t r3_dot3(const Vec3* a, const Vec3* b) {
    // Summed unsigned so that an overflow wraps instead of being undefined. The products are not
    // scaled down: two parallel unit vectors give about 2^28.
    uint32_t s = uint32_t(int32_t(a->x) * b->x) + uint32_t(int32_t(a->y) * b->y) + uint32_t(int32_t(a->z) * b->z);
    return int32_t(s);
}

Vec3* vec3_add(Vec3* v, const Vec3* w) {
    v->x = add16(v->x, w->x);
    v->y = add16(v->y, w->y);
    v->z = add16(v->z, w->z);
    return v;
}

Vec3* vec3_sub(Vec3* v, const Vec3* w) {
    v->x = sub16(v->x, w->x);
    v->y = sub16(v->y, w->y);
    v->z = sub16(v->z, w->z);
    return v;
}

Vec3* vec3_negate(Vec3* v) {
    v->x = neg16(v->x);
    v->y = neg16(v->y);
    v->z = neg16(v->z);
    return v;
}

Vec3* vec3_scale(Vec3* v, int16_t f) {
    v->x = shr14(int32_t(v->x) * f);
    v->y = shr14(int32_t(v->y) * f);
    v->z = shr14(int32_t(v->z) * f);
    return v;
}

Vec3* vec3_muldiv(Vec3* v, int16_t a, int16_t b) {
    v->x = fx_div32_sat(int32_t(v->x) * a, b);
    v->y = fx_div32_sat(int32_t(v->y) * a, b);
    v->z = fx_div32_sat(int32_t(v->z) * a, b);
    return v;
}

// Keeps the low 16 bits without saturating: 70000 becomes 4464. The components must already fit.
Vec3* vec3_from_lvec3(Vec3* v, const LVec3* w) {
    v->x = int16_t(uint16_t(uint32_t(w->x)));
    v->y = int16_t(uint16_t(uint32_t(w->y)));
    v->z = int16_t(uint16_t(uint32_t(w->z)));
    return v;
}

Vec3* vec2_rotate(Vec3* v, uint16_t angle) {
    int32_t c = fx_cos(angle), s = fx_sin(angle);
    // Both inputs are copied first because v->x is overwritten before y is worked out. z is left
    // alone.
    int32_t x = v->x, y = v->y;
    v->x = shr14(x * c - y * s);
    v->y = shr14(x * s + y * c);
    return v;
}

LVec3* lvec3_add(LVec3* v, const LVec3* w) {
    v->x = add32(v->x, w->x);
    v->y = add32(v->y, w->y);
    v->z = add32(v->z, w->z);
    return v;
}

LVec3* lvec3_sub(LVec3* v, const LVec3* w) {
    v->x = sub32(v->x, w->x);
    v->y = sub32(v->y, w->y);
    v->z = sub32(v->z, w->z);
    return v;
}

LVec3* lvec3_add_vec3(LVec3* v, const Vec3* w) {
    v->x = add32(v->x, w->x);
    v->y = add32(v->y, w->y);
    v->z = add32(v->z, w->z);
    return v;
}

LVec3* lvec3_sub_vec3(LVec3* v, const Vec3* w) {
    v->x = sub32(v->x, w->x);
    v->y = sub32(v->y, w->y);
    v->z = sub32(v->z, w->z);
    return v;
}

LVec3* lvec3_from_vec3(LVec3* v, const Vec3* w) {
    v->x = w->x;
    v->y = w->y;
    v->z = w->z;
    return v;
}

LVec3* lvec3_add_timed(LVec3* v, const Vec3* velocity) {
    v->x = add32(v->x, time_scale_dither(velocity->x));
    v->y = add32(v->y, time_scale_dither(velocity->y));
    v->z = add32(v->z, time_scale_dither(velocity->z));
    return v;
}

LVec3* lvec3_sub_timed(LVec3* v, const Vec3* velocity) {
    Vec3 negated = *velocity;
    return lvec3_add_timed(v, vec3_negate(&negated));
}

LVec3* lvec3_move(LVec3* v, const Angles* a, int16_t distance) {
    Vec3 step;
    // The direction's components are scaled by 2^14 and vec3_scale takes that out again, so a
    // component of 16384 and a distance of 100 make a step of 100.
    vec3_scale(vec3_from_angles(&step, a), distance);
    return lvec3_add_vec3(v, &step);
}

LVec3* lvec3_move_timed(LVec3* v, const Angles* a, int16_t distance) {
    Vec3 step;
    vec3_scale(vec3_from_angles(&step, a), distance);
    return lvec3_add_timed(v, &step);
}

Vec3* vec3_from_angles(Vec3* out, const Angles* a) {
    uint16_t p = uint16_t(a->pitch), h = uint16_t(a->heading);
    // Level attitudes skip the multiplications by the pitch's cosine. Roll turns about the
    // direction itself and does not enter the general case either. Heading 0 points along y, and x
    // takes the negated sine.
    if (a->pitch == 0 && a->roll == 0) {
        out->x = neg16(fx_sin(h));
        out->y = fx_cos(h);
        out->z = 0;
        return out;
    }
    int16_t cp = fx_cos(p);
    out->x = neg16(mul_sin(cp, h));
    out->y = mul_cos(cp, h);
    out->z = fx_sin(p);
    return out;
}

int32_t angles_between(Angles* out, const LVec3* target, const LVec3* origin) {
    int32_t dx = sub32(target->x, origin->x), dy = sub32(target->y, origin->y);
    out->heading = int16_t(fx_atan2_long(dx, dy));
    int32_t d = int32_t(fx_approx_len2(abs32(dx), abs32(dy)));
    // Origin minus target makes a higher target give a positive pitch: 100 up at distance 100
    // gives 0x2000. Roll is not written, and the answer is the estimated ground distance.
    out->pitch = int16_t(fx_atan2_long(sub32(origin->z, target->z), d));
    return d;
}

int16_t pitch_between(const LVec3* target, const LVec3* origin) {
    return int16_t(fx_atan2_long(sub32(origin->z, target->z), fx_dist2d(target, origin)));
}

int16_t heading_between(const LVec3* target, const LVec3* origin) {
    return int16_t(fx_atan2_long(sub32(target->x, origin->x), sub32(target->y, origin->y)));
}

void angles_of_vector(Angles* out, const Vec3* v) {
    out->heading = int16_t(fx_atan2_long(v->x, v->y));
    uint32_t ax = v->x < 0 ? uint32_t(-int32_t(v->x)) : uint32_t(v->x);
    uint32_t ay = v->y < 0 ? uint32_t(-int32_t(v->y)) : uint32_t(v->y);
    out->pitch = int16_t(fx_atan2_long(-int32_t(v->z), int32_t(fx_approx_len2(ax, ay))));
}

int16_t fx_norm_shift = 0;

// Halves the magnitude until it fits 15 bits: 100000 becomes 25000 with a shift of 2. The count is
// added to *shift, so a caller can gather several, while fx_norm_shift holds only the latest.
int16_t normalize_shift(int32_t v, int16_t* shift) {
    uint32_t m = abs32(v);
    int16_t n = 0;
    while (m > 0x7FFFu) {
        m >>= 1;
        ++n;
    }
    fx_norm_shift = n;
    if (shift) *shift = add16(*shift, n);
    return v < 0 ? int16_t(-int32_t(m)) : int16_t(m);
}

int32_t denormalize_shift(int16_t v) {
    if (fx_norm_shift >= 32 || fx_norm_shift < 0) return 0;
    return int32_t(uint32_t(int32_t(v)) << fx_norm_shift);
}

int32_t lerp32(int32_t a, int32_t b, int16_t t, int16_t n) {
    // The difference is scaled down to fit the 16-bit divide, and no other normalize_shift may
    // come between this and the denormalize. From 0 to 100000 at 1 of 4: 25000 / 4 = 6250, shifted
    // back by 2 to 25000.
    int16_t d = normalize_shift(sub32(b, a), nullptr);
    return add32(a, denormalize_shift(fx_div32_sat(int32_t(t) * d, n)));
}

uint32_t random32() {
    // Two statements fix which draw becomes the low half; inside one expression C++ would leave
    // the order open.
    uint32_t low = random16();
    uint32_t high = random16();
    return (high << 16) | low;
}

int32_t random_below(int32_t n) {
    // A range of 0 or less has nothing to draw from (and no modulo by 0).
    if (n <= 0) return 0;
    // The mask keeps 30 bits, so for an n above 2^30 the answers still end at 2^30 - 1.
    return int32_t((random32() & 0x3FFFFFFFu) % uint32_t(n));
}

void zero_fill(void* area, uint16_t count) { std::memset(area, 0, count); }

void swap_words(int16_t* a, int16_t* b) {
    int16_t t = *a;
    *a = *b;
    *b = t;
}

// Answers a shared static buffer that the next call overwrites, so the text must be used or copied
// before then. The digits come out lowest first and are reversed; the do loop makes 0 print one
// digit, and "-32768" with its terminator takes 7 of the 8 bytes.
const char* int_to_text(int16_t value) {
    static char text[8];
    char digits[8];
    int n = 0;
    uint32_t m = value < 0 ? uint32_t(-int32_t(value)) : uint32_t(value);
    do {
        digits[n++] = char('0' + m % 10u);
        m /= 10u;
    } while (m);
    int k = 0;
    if (value < 0) text[k++] = '-';
    while (n) text[k++] = digits[--n];
    text[k] = '\0';
    return text;
}
