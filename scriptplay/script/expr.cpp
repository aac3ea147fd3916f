/*
 * Evaluates the token expressions at script_pos. expr_parse handles 32-bit numbers, truth values
 * and strings, while expr_eval is a 16-bit evaluator for numbers; both stack operands and
 * operators, apply a sign and *, /, % or & once the right operand is there, and hold back +, - and
 * | until a later token closes the run. They call each other for array indexes and function
 * arguments, with expr_nesting as the common bound. expr_parse leaves its result in result_number
 * and result_string, which the next expression overwrites, so callers must use it first. The rest
 * reads and writes the variable block by byte offset, finds the target of a reference, assigns to
 * it and steps over expressions without evaluating them.
 */
#include "scriptplay/script/expr.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/script/tot.h"

#include "pc/core/memory.h"

#include <cstring>

uint8_t* script_pos = nullptr;
// Null means that no end is known, and the end tests then let reading go on.
const uint8_t* script_end = nullptr;
uint8_t* script_vars = nullptr;
uint32_t script_vars_size = 0;
int32_t result_number = 0;
char result_string[EXPR_STRING_ROOM];

int expr_nesting = 0;

namespace {

// Nesting of the readers that call each other; false (after the fatal
// error) when it would pass the bound.
struct Nest {
    bool ok;
    Nest() : ok(expr_nesting < EXPR_NESTING) {
        if (ok)
            ++expr_nesting;
        else
            System_Err(EXPR_FULL_CODE, "Pile pleine");
    }
    ~Nest() {
        // A guard that failed never counted itself, so it must not count down either.
        if (ok) --expr_nesting;
    }
};

bool at_end() { return script_end && script_pos >= script_end; }

// Past the end the readers hand out TK_END, not 0, so an expression that is cut off looks finished
// and the evaluating loops stop.
uint8_t peek8() { return at_end() ? TK_END : *script_pos; }
uint8_t rd8() {
    if (at_end()) return TK_END;
    return *script_pos++;
}
uint16_t rd16() {
    uint16_t lo = rd8();
    return uint16_t(lo | (uint16_t(rd8()) << 8));
}
uint32_t rd32() {
    uint32_t lo = rd16();
    return lo | (uint32_t(rd16()) << 16);
}

// --- The variable block -----------------------------------------------------

bool inside(uint32_t off, uint32_t n) { return script_vars && off <= script_vars_size && n <= script_vars_size - off; }
uint32_t var_u(uint32_t off, int width) {
    // A read that does not fit the block as a whole gives 0; var_put in the same way drops the
    // whole write instead of storing part of it.
    if (!inside(off, uint32_t(width))) return 0;
    uint32_t v = 0;
    // Little-endian and byte by byte, so an odd offset does no harm: the bytes 34h 12h give 1234h.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | script_vars[off + uint32_t(i)];
    return v;
}
int32_t var_s8(uint32_t off) { return int8_t(uint8_t(var_u(off, 1))); }
int32_t var_s16(uint32_t off) { return int16_t(uint16_t(var_u(off, 2))); }
int32_t var_s32(uint32_t off) { return int32_t(var_u(off, 4)); }
void var_put(uint32_t off, int width, uint32_t v) {
    if (!inside(off, uint32_t(width))) return;
    for (int i = 0; i < width; ++i) script_vars[off + uint32_t(i)] = uint8_t(v >> (8 * i));
}

// The string element size of string arrays, in 4-byte units.
uint16_t string_element() {
    // The size lies in bytes 56 and 57 of the script, hence the 58. A size of 0 makes all indexes
    // of a string array name the same place.
    if (!script_base || tot_script_size < 58) return 0;
    return uint16_t(script_base[56] | (script_base[57] << 8));
}

// Array reference after its token: u16 base, u8 n, n sizes, n indexes each
// ended by 12. L = L x d + x in 16 bits, as the offsets are.
struct ArrayRef {
    uint16_t base, index;
};
ArrayRef read_array() {
    ArrayRef r{rd16(), 0};
    uint8_t n = rd8();
    // All sizes stand before the first index, so they are kept until the indexes are evaluated;
    // the count is a byte and cannot pass 255.
    uint8_t dims[256];
    for (unsigned i = 0; i < n; ++i) dims[i] = rd8();
    // The last index runs fastest. Sizes 3 and 4 with indexes 1 and 2 give (0 x 3 + 1) x 4 + 2 =
    // 6. Each expr_eval also reads the token that ends its index.
    for (unsigned i = 0; i < n; ++i) r.index = uint16_t(uint32_t(r.index) * dims[i] + uint16_t(expr_eval()));
    return r;
}

uint16_t array_offset(uint8_t token, const ArrayRef& a) {
    // The base counts in elements of the array's own width, and in 4-byte units for strings. A
    // 16-bit array with base 10 and index 6 starts at byte 32; a string array with base 10,
    // element size 5 and index 2 at byte 80.
    switch (token) {
    case TK_BYTE_ARRAY: return uint16_t(a.base + a.index);
    case TK_ARRAY32: return uint16_t(4u * a.base + 4u * a.index);
    case TK_ARRAY16: return uint16_t(2u * a.base + 2u * a.index);
    default: return uint16_t(4u * a.base + 4u * uint32_t(string_element()) * a.index);
    }
}

// An optional character index after a string reference: 13 then an index
// expression; the index added to the offset.
bool char_index(uint32_t* add) {
    // Without the token nothing is read and *add is left alone, so callers set it to 0 beforehand.
    if (peek8() != TK_CHAR_INDEX) return false;
    rd8();
    *add = uint16_t(expr_eval());
    return true;
}

// --- Stack entries ------------------------------------------------------------

struct Entry {
    // Operators and values share one stack, and the kind alone tells them apart.
    uint8_t kind;  // an operator token, or a value kind
    int32_t value;
    // Borrowed, never freed: it points into the script, the variable block, result_string or
    // kEmpty. A write to one of those changes the entry's text.
    const char* str;  // strings
    uint16_t len;
};

// This is the number a string leaves in result_number: its far address when it lies in the image,
// otherwise 0.
uint32_t far_address(const char* s) { return pc::in_image(s) ? pc::far_of(s).dword() : 0; }

Entry number(int32_t v) { return {KIND_NUMBER, v, nullptr, 0}; }
Entry truth(bool b) { return {b ? KIND_TRUE : KIND_FALSE, b ? 1 : 0, nullptr, 0}; }
Entry op(uint8_t t) { return {t, 0, nullptr, 0}; }
Entry string_at(const char* s, uint16_t len) { return {KIND_STRING, int32_t(far_address(s)), s, len}; }

const char kEmpty[1] = {0};

// The string of the variable block at an offset, up to its NUL or the
// block's end.
Entry var_string(uint32_t off) {
    if (!inside(off, 1)) return string_at(kEmpty, 0);
    const char* s = reinterpret_cast<const char*>(script_vars + off);
    size_t room = script_vars_size - off;
    size_t n = strnlen(s, room);
    return string_at(s, uint16_t(n > 0xFFFF ? 0xFFFF : n));
}

// The left string in result_string (unless it is there), then the right
// one appended, stopping at 199 characters.
void append(Entry& left, const Entry& right) {
    // The right string is copied aside first, because it may itself lie in result_string, which
    // the left one is about to fill.
    char add[EXPR_STRING_ROOM];
    size_t add_len = right.len < EXPR_STRING_ROOM - 1 ? right.len : EXPR_STRING_ROOM - 1;
    memcpy(add, right.str, add_len);
    if (left.str != result_string) {
        size_t n = left.len < EXPR_STRING_ROOM - 1 ? left.len : EXPR_STRING_ROOM - 1;
        memmove(result_string, left.str, n);
        result_string[n] = 0;
        left.len = uint16_t(n);
    }
    // With 150 characters on the left and 100 on the right, 49 are taken, which leaves room for
    // the terminator.
    size_t room = EXPR_STRING_ROOM - 1 - left.len;
    if (add_len > room) add_len = room;
    memcpy(result_string + left.len, add, add_len);
    left.len = uint16_t(left.len + add_len);
    result_string[left.len] = 0;
    left.str = result_string;
    left.kind = KIND_STRING;
    left.value = int32_t(far_address(result_string));
}

// The arithmetic goes through unsigned numbers, where overflow wraps; in signed ones it would be
// undefined.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// *, /, % or & of two numbers; a zero divisor or an overflowing quotient
// takes the divide-error road, as the processor's fault did.
int32_t multiply_op(uint8_t o, int32_t a, int32_t b) {
    switch (o) {
    case TK_MUL: return wrap_mul(a, b);
    case TK_AND_BITS: return a & b;
    default:
        // INT32_MIN / -1 has no 32-bit result, so it is caught together with the zero divisor, for
        // % as well.
        if (b == 0 || (a == INT32_MIN && b == -1)) {
            sys_divide_error();
            return 0;
        }
        return o == TK_DIV ? a / b : a % b;
    }
}

// Both tests take a class of operators as a range, so they depend on its token codes standing side
// by side.
bool is_mul(uint8_t k) { return k >= TK_MUL && k <= TK_AND_BITS; }
bool is_add(uint8_t k) { return k >= TK_ADD && k <= TK_OR_BITS; }

// --- The general evaluator ----------------------------------------------------

struct Stack {
    Entry e[EXPR_STACK];
    int n = 0;
    void push(const Entry& x) {
        if (n >= EXPR_STACK) {
            System_Err(EXPR_FULL_CODE, "Pile pleine");
            return;
        }
        e[n++] = x;
    }
    // The caller has to check n first; the accessors do not.
    Entry& top() { return e[n - 1]; }
    Entry& at(int k) { return e[n - 1 - k]; }  // 0 the top, 1 below it
};

// A negation or not below the top applies to it.
void apply_unary(Stack& s) {
    if (s.n < 2) return;
    if (s.at(1).kind == TK_NEG) {
        s.at(1) = number(int32_t(0u - uint32_t(s.top().value)));
        --s.n;
    } else if (s.at(1).kind == TK_NOT) {
        s.at(1) = truth(s.top().kind == KIND_FALSE);
        --s.n;
    }
}

// A *, /, % or & below the top applies to the entry below it and the top;
// with string_plus also a + whose left entry is a string.
void apply_tight(Stack& s, bool string_plus) {
    // Called as each operand arrives, so equal operators work from left to right: 12 / 3 * 2
    // becomes 4 before the * is even read, then 8.
    if (s.n < 3) return;
    uint8_t o = s.at(1).kind;
    if (is_mul(o)) {
        s.at(2) = number(multiply_op(o, s.at(2).value, s.top().value));
        s.n -= 2;
    } else if (string_plus && o == TK_ADD && s.at(2).kind == KIND_STRING && s.top().kind == KIND_STRING) {
        append(s.at(2), s.top());
        s.n -= 2;
    }
}

// +, - or | of a run: entry s combined with the right one.
void combine(Entry& left, uint8_t o, const Entry& right) {
    // A string grows only by another string; adding something else leaves it as it was.
    if (o == TK_ADD && left.kind == KIND_STRING) {
        if (right.kind == KIND_STRING) append(left, right);
        return;
    }
    int32_t v = o == TK_ADD ? wrap_add(left.value, right.value)
                : o == TK_SUB ? wrap_sub(left.value, right.value)
                              : (left.value | right.value);
    left = number(v);
}

// The start of the run below index o: the entry above the first ( or
// operator of code 30 or more, going down.
int run_start(const Stack& s, int o) {
    for (int i = o - 1; i >= 0; --i)
        if (s.e[i].kind == TK_OPEN || s.e[i].kind >= TK_OR) return i + 1;
    return 0;
}

int string_compare(const Entry& a, const Entry& b) {
    // Over the shared length the bytes decide, and on a tie the shorter string comes first: "AB"
    // is less than "ABC".
    size_t n = a.len < b.len ? a.len : b.len;
    int c = memcmp(a.str, b.str, n);
    if (c != 0) return c;
    return a.len < b.len ? -1 : a.len > b.len ? 1 : 0;
}

void compare(Entry& left, uint8_t o, const Entry& right) {
    int c;
    if (left.kind == KIND_NUMBER) {
        c = left.value < right.value ? -1 : left.value > right.value ? 1 : 0;
    } else if (left.kind == KIND_STRING) {
        Entry r = right.kind == KIND_STRING ? right : string_at(kEmpty, 0);
        char right_copy[EXPR_STRING_ROOM];
        // A joined string lives in result_string, and the copy of the left side below would
        // overwrite it before the comparison.
        if (r.str == result_string) {
            memcpy(right_copy, r.str, r.len);
            r.str = right_copy;
        }
        // The left string goes to result_string first.
        Entry l = left;
        if (l.str != result_string) {
            size_t n = l.len < EXPR_STRING_ROOM - 1 ? l.len : EXPR_STRING_ROOM - 1;
            memmove(result_string, l.str, n);
            result_string[n] = 0;
            l.str = result_string;
            l.len = uint16_t(n);
        }
        c = string_compare(l, r);
    } else {
        left = truth(false);
        return;
    }
    bool b = o == TK_LT ? c < 0 : o == TK_LE ? c <= 0 : o == TK_GT ? c > 0 : o == TK_GE ? c >= 0
             : o == TK_EQ ? c == 0 : c != 0;
    left = truth(b);
}

void reduce(Stack& s, uint8_t t, uint8_t end) {
    while (s.n >= 2) {
        // The group's value takes the place of its ( and then acts like an operand that has just
        // arrived. For 2 * (3 + 4) the inner run gives 7, and apply_tight then makes 14.
        if (s.at(1).kind == TK_OPEN && (t == TK_CLOSE || t == end)) {
            s.at(1) = s.top();
            --s.n;
            apply_unary(s);
            apply_tight(s, false);
            // A closing token ends one group, while the end of the expression goes on and closes
            // those still open.
            if (t != end) break;
            continue;
        }
        int oi = s.n - 2;
        uint8_t o = s.e[oi].kind;
        if (is_add(o)) {
            // The right entry is joined to the first of the run, not to its neighbour, since the
            // run is worked off from its end. For 10 - 3 + 2 the + 2 gives 12 and the - 3 then
            // gives 9; joining 3 + 2 first would give 5.
            int st = run_start(s, oi);
            combine(s.e[st], o, s.top());
            s.n -= 2;
        } else if (s.n < 3) {
            break;
        } else if (is_mul(o)) {
            s.at(2) = number(multiply_op(o, s.at(2).value, s.top().value));
            s.n -= 2;
        } else if (o == TK_OR || o == TK_AND) {
            // The right side becomes the result as it stands, so a number stays a number and
            // expr_cond tests it against 0 later.
            if (s.at(2).kind == (o == TK_OR ? KIND_FALSE : KIND_TRUE)) s.at(2) = s.top();
            s.n -= 2;
        } else if (o >= TK_LT && o <= TK_NE) {
            compare(s.at(2), o, s.top());
            s.n -= 2;
        } else {
            break;
        }
    }
}

int32_t square_root(int32_t v) {
    // The root of 0 or less is 0; the running estimate would divide by 0.
    if (v <= 0) return 0;
    // 64 bits, because the first step adds 1 to v itself, which would overflow at INT32_MAX.
    int64_t x = 1, before = 1;
    for (;;) {
        int64_t next = (v / x + x) / 2;
        // For 9 the estimates are 5, 3, 3 and the repeat ends the loop. For 3 they would swing
        // between 2 and 1 for ever, so meeting the value before last ends it too, with 1.
        if (next == x || next == before) return int32_t(next);
        before = x;
        x = next;
    }
}

int32_t random_below(int32_t v) { return v <= 0 ? 0 : num_random(v); }

// The argument of a function, evaluated up to its 10.
int32_t function_argument() {
    uint8_t kind = 0;
    // The nested call has a stack of its own, so the caller's pending operators are untouched; the
    // value comes back through result_number.
    expr_parse(TK_CLOSE, &kind);
    return result_number;
}

Entry parse_operand(uint8_t t) {
    switch (t) {
    case TK_BYTE_ARRAY: return number(var_s8(array_offset(t, read_array())));
    case TK_WORD_AT: return number(var_s16(2u * rd16()));
    case TK_BYTE_AT: return number(var_s8(rd16()));
    case TK_IMM32: return number(int32_t(rd32()));
    case TK_IMM16: return number(int16_t(rd16()));
    case TK_IMM8: return number(int8_t(rd8()));
    case TK_STRING: {
        const char* s = reinterpret_cast<const char*>(script_pos);
        size_t room = script_end ? size_t(script_end - script_pos) : 65536;
        // The text stays in the script and the entry points at it. One without a terminator before
        // the script's end counts as empty, and the position then moves to that end.
        size_t n = strnlen(s, room);
        script_pos += n < room ? n + 1 : n;
        return string_at(n < room ? s : kEmpty, uint16_t(n < room ? n : 0));
    }
    case TK_VAR: return number(var_s32(4u * rd16()));
    // Its slots are 4 bytes apart like those of TK_VAR, but the value is the low two bytes, with
    // their sign.
    case TK_VAR16: return number(var_s16(4u * rd16()));
    case TK_ARRAY32: return number(var_s32(array_offset(t, read_array())));
    case TK_ARRAY16: return number(var_s16(array_offset(t, read_array())));
    case TK_STRVAR:
    case TK_STRARRAY: {
        uint32_t off = t == TK_STRVAR ? 4u * rd16() : array_offset(t, read_array());
        uint32_t add = 0;
        // With a character index the operand is a number from 0 to 255, the byte at that place,
        // and not a string.
        if (char_index(&add)) return number(int32_t(var_u(off + add, 1)));
        return var_string(off);
    }
    default: {  // function
        uint8_t code = rd8();
        int32_t v = function_argument();
        switch (code) {
        case 0: case 1: case 6: return number(square_root(v));
        case 5: return number(wrap_mul(v, v));
        case 7: return number(v < 0 ? int32_t(0u - uint32_t(v)) : v);
        case 10: return number(random_below(v));
        default: return number(v);
        }
    }
    }
}

// --- The integer evaluator ----------------------------------------------------

int16_t w16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

int16_t eval_operand(uint8_t t) {
    switch (t) {
    case TK_BYTE_ARRAY: return int16_t(var_s8(array_offset(t, read_array())));
    case TK_WORD_AT: return w16(var_s16(2u * rd16()));
    case TK_BYTE_AT: return int16_t(var_s8(rd16()));
    case TK_IMM32: return w16(int32_t(rd32()));
    case TK_IMM16: return int16_t(rd16());
    case TK_IMM8: return int8_t(rd8());
    // A 32-bit variable gives its low half here: 70000 is read as 4464.
    case TK_VAR: return w16(var_s16(4u * rd16()));
    case TK_VAR16: return w16(var_s16(4u * rd16()));
    case TK_ARRAY32: return w16(var_s16(array_offset(t, read_array())));
    case TK_ARRAY16: return w16(var_s16(array_offset(t, read_array())));
    case TK_STRVAR:
    case TK_STRARRAY: {
        uint32_t off = t == TK_STRVAR ? 4u * rd16() : array_offset(t, read_array());
        rd8();  // the 13 of the character form, taken unchecked
        uint32_t add = uint16_t(expr_eval());
        return int16_t(var_u(off + add, 1));
    }
    default: {  // function
        uint8_t code = rd8();
        int32_t v = function_argument();
        // The codes 0, 1 and 6, which take a root in parse_operand, fall under the default here
        // and hand the argument back.
        switch (code) {
        case 5: return w16(wrap_mul(v, v));
        case 7: return w16(v < 0 ? int32_t(0u - uint32_t(v)) : v);
        case 10: return w16(random_below(v));
        default: return w16(v);
        }
    }
    }
}

int16_t multiply16(uint8_t o, int16_t a, int16_t b) {
    switch (o) {
    // The low 16 bits of a product are the same with or without sign, and unsigned factors cannot
    // overflow on the way: 300 x 300 = 90000 becomes 24464.
    case TK_MUL: return w16(int32_t(uint32_t(uint16_t(a)) * uint32_t(uint16_t(b))));
    case TK_AND_BITS: return int16_t(a & b);
    default:
        if (b == 0 || (a == INT16_MIN && b == -1)) {
            sys_divide_error();
            return 0;
        }
        return w16(o == TK_DIV ? a / b : a % b);
    }
}

int16_t combine16(uint8_t o, int16_t a, int16_t b) {
    if (o == TK_ADD) return int16_t(uint16_t(uint16_t(a) + uint16_t(b)));
    if (o == TK_SUB) return int16_t(uint16_t(uint16_t(a) - uint16_t(b)));
    return int16_t(a | b);
}

struct Stack16 {
    uint8_t kind[EXPR_STACK];  // 20 a number, else an operator
    int16_t value[EXPR_STACK];
    int n = 0;
    void push(uint8_t k, int16_t v) {
        if (n >= EXPR_STACK) {
            System_Err(EXPR_FULL_CODE, "Pile pleine");
            return;
        }
        kind[n] = k;
        value[n] = v;
        ++n;
    }
    // The pending +, - and | down to the innermost (, each combined into
    // the run's first entry.
    void reduce_run() {
        // As in reduce, each right value joins the first entry of its run: 8 - 5 + 1 gives 9, then
        // 4.
        while (n >= 2 && is_add(kind[n - 2])) {
            int s = 0;
            for (int i = n - 3; i >= 0; --i)
                if (kind[i] == TK_OPEN) {
                    s = i + 1;
                    break;
                }
            value[s] = combine16(kind[n - 2], value[s], value[n - 1]);
            kind[s] = KIND_NUMBER;
            n -= 2;
        }
    }
    void after_operand() {
        // The sign goes first, so that in 2 * -3 the multiplication below finds -3 as its right
        // side and gives -6.
        if (n >= 2 && kind[n - 2] == TK_NEG) {
            value[n - 2] = int16_t(uint16_t(0u - uint16_t(value[n - 1])));
            kind[n - 2] = KIND_NUMBER;
            --n;
        }
        if (n >= 3 && is_mul(kind[n - 2])) {
            value[n - 3] = multiply16(kind[n - 2], value[n - 3], value[n - 1]);
            kind[n - 3] = KIND_NUMBER;
            n -= 2;
        }
    }
};

}  // namespace

void expr_parse(uint8_t end, uint8_t* kind_out) {
    Nest nest;
    if (!nest.ok) {
        result_number = 0;
        if (kind_out) *kind_out = KIND_NUMBER;
        return;
    }
    Stack s;
    for (;;) {
        // At the script's end the token this caller waits for is supplied, so the expression
        // closes in the usual way.
        uint8_t t = at_end() ? end : rd8();
        if (t >= TK_BYTE_ARRAY && t <= TK_FUNCTION) {
            Entry e = parse_operand(t);
            s.push(e);
            apply_unary(s);
            apply_tight(s, true);
            continue;
        }
        if (t == end || t == TK_OR || t == TK_AND || t == TK_CLOSE) {
            reduce(s, t, end);
            if (t == TK_OR || t == TK_AND) {
                // Numbers become truth values before OR and AND, because the test below and reduce
                // compare kinds, not values.
                if (s.n >= 1 && s.top().kind == KIND_NUMBER) s.top() = truth(s.top().value != 0);
                // A true left side settles an OR and a false one an AND. The remainder is then
                // skipped unevaluated, so a function in it is not called.
                bool cut = s.n >= 1 && s.top().kind == (t == TK_OR ? KIND_TRUE : KIND_FALSE);
                if (!cut) {
                    s.push(op(t));
                    continue;
                }
                // The rest of the group, or of the expression, is skipped.
                if (s.n >= 2 && s.at(1).kind == TK_OPEN) {
                    t = expr_skip(TK_CLOSE);
                    // In (1 OR x) the skip has read the closing token, so the group is closed by
                    // hand here: its true value replaces the (.
                    s.at(1) = s.top();
                    --s.n;
                } else {
                    t = expr_skip(end);
                }
                if (s.n >= 2 && s.at(1).kind == TK_NOT) apply_unary(s);
            }
            if (t == end) break;
            continue;
        }
        if ((t >= TK_NEG && t <= TK_OPEN) || t == TK_NOT) {
            s.push(op(t));
        } else if (t >= TK_LT && t <= TK_NE) {
            if (s.n >= 3 && is_add(s.at(1).kind)) {
                combine(s.at(2), s.at(1).kind, s.top());
                s.n -= 2;
            }
            s.push(op(t));
        }
    }
    uint8_t kind = KIND_NUMBER;
    result_number = 0;
    if (s.n > 0) {
        // The result is the bottom entry. An empty stack, or one with an operator at the bottom,
        // leaves the number 0 set above.
        const Entry& r = s.e[0];
        if (r.kind == KIND_NUMBER || r.kind == KIND_TRUE || r.kind == KIND_FALSE) {
            kind = r.kind;
            result_number = r.value;
        } else if (r.kind == KIND_STRING) {
            kind = KIND_STRING;
            // The text is copied out, cut to the buffer, so that the caller need not care where it
            // came from; a joined string is there already.
            if (r.str != result_string) {
                size_t n = r.len < EXPR_STRING_ROOM - 1 ? r.len : EXPR_STRING_ROOM - 1;
                memmove(result_string, r.str, n);
                result_string[n] = 0;
            }
            result_number = r.value;
        }
    }
    if (kind_out) *kind_out = kind;
}

int16_t expr_eval() {
    Nest nest;
    if (!nest.ok) return 0;
    Stack16 s;
    for (;;) {
        if (at_end()) break;
        uint8_t t = rd8();
        if (t >= TK_BYTE_ARRAY && t <= TK_FUNCTION && t != TK_STRING) {
            s.push(KIND_NUMBER, eval_operand(t));
            s.after_operand();
        } else if (t >= TK_NEG && t <= TK_OPEN) {
            s.push(t, 0);
        } else if (t == TK_CLOSE) {
            int open = -1;
            for (int i = s.n - 1; i >= 0; --i)
                if (s.kind[i] == TK_OPEN) {
                    open = i;
                    break;
                }
            // A closing token without an open group ends the expression, as any token outside the
            // arithmetic does. It has been read by then, so the position stands behind it.
            if (open < 0) break;
            s.reduce_run();
            if (s.n >= 2 && s.kind[s.n - 2] == TK_OPEN) {
                // The group's value moves into the slot of its (, and after_operand lets a waiting
                // sign or multiplication use it.
                s.kind[s.n - 2] = s.kind[s.n - 1];
                s.value[s.n - 2] = s.value[s.n - 1];
                --s.n;
                s.after_operand();
            } else {
                s.n = open;  // an empty group
            }
        } else {
            break;
        }
    }
    s.reduce_run();
    // The lowest number is the result; a ( that was never closed is passed over, and with no
    // number at all the result is 0.
    for (int i = 0; i < s.n; ++i)
        if (s.kind[i] == KIND_NUMBER) return s.value[i];
    return 0;
}

bool expr_cond() {
    uint8_t kind = 0;
    expr_parse(TK_END, &kind);
    // A string is never true as a condition, whatever it holds.
    return kind == KIND_TRUE || (kind == KIND_NUMBER && result_number != 0);
}

uint8_t expr_eval_store(int16_t* out) {
    uint8_t kind = 0;
    expr_parse(TK_END, &kind);
    // The caller's 16 bits are cut from the number, and false and strings give 0. The full value
    // and the text stay in result_number and result_string.
    if (out) *out = kind == KIND_NUMBER ? w16(result_number) : kind == KIND_TRUE ? 1 : 0;
    return kind;
}

// Gives the byte offset of the variable, not its value, wrapped to 16 bits; op_assign and
// op_switch choose the width from the token they peeked at before.
uint16_t expr_var_index() {
    uint8_t t = rd8();
    switch (t) {
    case TK_WORD_AT: return uint16_t(2u * rd16());
    case TK_BYTE_AT: return rd16();
    case TK_VAR:
    case TK_VAR16: return uint16_t(4u * rd16());
    case TK_STRVAR: {
        uint32_t off = 4u * rd16(), add = 0;
        char_index(&add);
        return uint16_t(off + add);
    }
    case TK_BYTE_ARRAY:
    case TK_ARRAY16:
    case TK_ARRAY32: return array_offset(t, read_array());
    case TK_STRARRAY: {
        uint32_t off = array_offset(t, read_array()), add = 0;
        char_index(&add);
        return uint16_t(off + add);
    }
    default: return 0;
    }
}

uint8_t expr_skip(uint8_t end) {
    Nest nest;
    if (!nest.ok) return end;
    int depth = 0;
    for (;;) {
        if (at_end()) return end;
        uint8_t t = rd8();
        // Looking for a closing token, the skip has to count inner groups, or the first inner )
        // would end it. For other end tokens groups do not matter.
        if (end == TK_CLOSE) {
            if (t == TK_OPEN) {
                ++depth;
                continue;
            }
            if (t == TK_CLOSE) {
                if (depth == 0) return t;
                --depth;
                continue;
            }
        } else if (t == end) {
            return t;
        }
        // Operands are stepped over by their layout, which must match what parse_operand reads.
        // Otherwise a data byte could pass for the end: an immediate 12 inside an index, for
        // example, equals the token that ends it.
        switch (t) {
        case TK_BYTE_ARRAY:
        case TK_ARRAY32:
        case TK_ARRAY16:
        case TK_STRARRAY: {
            rd16();
            uint8_t n = rd8();
            for (unsigned i = 0; i < n; ++i) rd8();
            // Each index is an expression that may hold arrays itself, so the skip calls itself;
            // the end test keeps a large count from running on past the script.
            for (unsigned i = 0; i < n && !at_end(); ++i) expr_skip(TK_END_INDEX);
            if (t == TK_STRARRAY && peek8() == TK_CHAR_INDEX) {
                rd8();
                expr_skip(TK_END_INDEX);
            }
            break;
        }
        case TK_WORD_AT:
        case TK_BYTE_AT:
        case TK_VAR:
        case TK_VAR16:
        case TK_IMM16: rd16(); break;
        case TK_STRVAR:
            rd16();
            if (peek8() == TK_CHAR_INDEX) {
                rd8();
                expr_skip(TK_END_INDEX);
            }
            break;
        case TK_IMM32: rd32(); break;
        case TK_IMM8: rd8(); break;
        case TK_STRING:
            while (!at_end() && *script_pos) ++script_pos;
            rd8();
            break;
        case TK_FUNCTION:
            rd8();
            expr_skip(TK_CLOSE);
            break;
        case TK_CHAR_INDEX: expr_skip(TK_END_INDEX); break;
        default: break;  // operators and anything else: stepped over
        }
    }
}

uint32_t expr_var_get(uint32_t offset, int width) { return var_u(offset, width); }
void expr_var_put(uint32_t offset, int width, uint32_t value) { var_put(offset, width, value); }

void op_assign() {
    uint8_t ref = peek8();
    uint32_t target = expr_var_index();
    unsigned count = 1;
    // An end token right behind the target announces a list: a count byte, then that many
    // expressions for consecutive elements. A count of 0 evaluates and stores nothing.
    if (peek8() == TK_END) {
        rd8();
        count = rd8();
    }
    for (unsigned i = 0; i < count; ++i) {
        uint8_t kind = expr_eval_store(nullptr);
        // Truth values arrive here as 1 or 0; var_put keeps the low bytes that fit the target's
        // width.
        uint32_t v = uint32_t(result_number);
        switch (ref) {
        case TK_BYTE_ARRAY:
        case TK_BYTE_AT: var_put(target + i, 1, v); break;
        case TK_WORD_AT:
        case TK_ARRAY16: var_put(target + 2 * i, 2, v); break;
        // The step follows the 4-byte slots although two bytes are written, so the upper half of
        // each slot keeps its content.
        case TK_VAR16: var_put(target + 4 * i, 2, v); break;
        case TK_VAR:
        case TK_ARRAY32: var_put(target + 4 * i, 4, v); break;
        case TK_STRVAR:
        case TK_STRARRAY:
            if (kind != KIND_STRING) {
                // A number given to a string stores one byte, which is how a single character is
                // set; no terminator is added.
                var_put(target, 1, v);
            } else if (inside(target, 1)) {
                // Cut to the block, the terminator kept.
                size_t n = strlen(result_string);
                // One byte is held back for the terminator: at offset 95 of a 100-byte block, four
                // characters fit and the NUL goes to 99.
                size_t room = script_vars_size - target - 1;
                if (n > room) n = room;
                memcpy(script_vars + target, result_string, n);
                script_vars[target + n] = 0;
            }
            break;
        default: break;
        }
    }
}

// Only a to z change; accented letters and other codes come back as they are.
int16_t chr_upper(int16_t c) { return c >= 'a' && c <= 'z' ? int16_t(c - 'a' + 'A') : c; }
