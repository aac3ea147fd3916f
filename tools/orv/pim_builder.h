// Builds the state file PIM.PIM (and the saved games, which hold the same
// bytes): 46 blocks of little-endian fields, 1,976 bytes with no header.
// The builder keeps its own table of the blocks' offsets, so that a test of
// the reader and the writer checks them against an independent account.
//
// A new game is what the control centre builds, with two fixed choices
// where it draws or parses:
// - the launch deadlines: contract n gets month 1 + (5 n mod 12) and year
//   2010 + (n mod 4) (the game draws 1 + random(12) and 2010 + random(4));
// - the catalogue figures that DATA.STR gives: sat_price 100 + 10 n,
//   sat_income 50 + n, sat_divisor 20 + n, sat_film n, exp_price 200 + 10 n,
//   exp_row2 1000 + 100 n, rep_price 150 + 10 n, rep_cost 30 + n;
// - the station: three modules (1 in service, then two planned, then the
//   -1 end mark) of types 4, 1 and 0 (STAT1.DEC's parts stand behind them
//   in the game).
// Any field can then be set; the file can be cut short or lengthened.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr size_t kPimSize = 1976;

enum class PimType : uint8_t { S16, S32, U8, Chars, Objects };

struct PimField {
    const char* name;
    uint16_t offset;
    PimType type;
    uint16_t count;  // elements (bytes for Chars, records for Objects)
};

// The 46 blocks in file order.
const std::vector<PimField>& pim_fields();
// The block of that name, or null.
const PimField* pim_field(const std::string& name);
// The bytes a block takes.
uint16_t pim_field_size(const PimField& f);

// The record of an orbit object: 12 bytes.
inline constexpr uint16_t kPimObjectSize = 12;
struct PimObjectPart {
    const char* name;  // "kind", "sat", "state", "launch_time", "malfunction"
    uint16_t offset;
    bool wide;  // s32
};
const std::vector<PimObjectPart>& pim_object_parts();

struct PimImage {
    Bytes bytes = Bytes(kPimSize, 0);

    // Element index of a block; for the orbit objects the name is
    // "orbit_objects.kind" (and sat, state, launch_time, malfunction) and
    // the index the object's number. The value is cut to the field's width.
    // An unknown name or an index outside the block aborts: a test's mistake.
    void set(const std::string& name, int index, int64_t value);
    int32_t get(const std::string& name, int index = 0) const;
    // date_text: the text's bytes, the rest of the 15 bytes 0 (a text of 15
    // bytes leaves no NUL).
    void set_text(const std::string& name, const std::string& text);
    std::string text(const std::string& name) const;
    // Every element of a block set to one value.
    void fill(const std::string& name, int64_t value);

    // The first n bytes, or the whole file followed by filler up to n.
    Bytes sized(size_t n, uint8_t filler = 0) const;
};

// A new game at a level code (0, 1, 2, 4, 6 or 7), with the choices above.
PimImage pim_new_game(int16_t level = 0);
// Every element a value of its own (no two blocks alike, high and low bytes
// apart wherever the field's range leaves room), and still a valid state:
// hold_count 7, crew_count 1, cargo_slots 13, used_count 97, a -1 end mark
// in modules entry 20, orbit_of i mod 5, orbit_pos 17 + 15 i, a date.
PimImage pim_distinct();

// One word of the command line: NAME=V, NAME[I]=V, orbit_objects[I].PART=V,
// date_text=TEXT. False with a message for a bad word.
bool pim_assign(PimImage& image, const std::string& word, std::string* error);
// The blocks as text, a line each, for people.
std::string pim_show(const Bytes& file);

} // namespace tools
