/*
 * Edits the fixed-layout state file as an image of raw bytes, addressed by block name and index.
 * One table, kFields, drives everything: locate turns a name and index into an offset and width,
 * set and get move little-endian values there, and pim_show walks the same table to print it.
 * Mistakes in calling code end in misuse and abort, while pim_assign checks a typed word first and
 * reports an error instead. pim_new_game and pim_distinct start from a zeroed image and fill it
 * through the same setters.
 */
#include "tools/orv/pim_builder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

using T = PimType;

// Offsets as the file lays them out (blocks from frame_countdown on sit at
// odd offsets).
constexpr std::array<PimField, 46> kFields = {{
    {"load_total", 0, T::S32, 1},        {"capital", 4, T::S32, 1},
    {"hold_count", 8, T::S16, 1},        {"crew_count", 10, T::S16, 1},
    {"launch_month", 12, T::S16, 32},    {"launch_year", 76, T::S16, 32},
    {"launch_open", 140, T::U8, 32},     {"hour", 172, T::S16, 1},
    {"minute", 174, T::S16, 1},          {"second", 176, T::S16, 1},
    {"day", 178, T::S16, 1},             {"month", 180, T::S16, 1},
    {"year", 182, T::S16, 1},            {"orbit_objects", 184, T::Objects, 64},
    {"hold_items", 952, T::S16, 8},      {"crew_items", 968, T::S16, 2},
    {"orbit_of", 972, T::S16, 25},       {"orbit_pos", 1022, T::S16, 25},
    {"orbit_step", 1072, T::S16, 25},    {"date_text", 1122, T::Chars, 15},
    {"frame_countdown", 1137, T::S16, 1}, {"time_speed", 1139, T::S16, 1},
    {"life_support", 1141, T::S16, 1},   {"orbit_energy", 1143, T::S16, 1},
    {"approach_energy", 1145, T::S16, 1}, {"level", 1147, T::S16, 1},
    {"modules", 1149, T::S16, 32},       {"module_type", 1213, T::S16, 32},
    {"sat_price", 1277, T::S16, 32},     {"sat_divisor", 1341, T::S16, 32},
    {"sat_film", 1405, T::S16, 32},      {"sat_income", 1469, T::S16, 32},
    {"exp_price", 1533, T::S16, 6},      {"exp_row2", 1545, T::S16, 6},
    {"rep_price", 1557, T::S16, 3},      {"rep_cost", 1563, T::S16, 3},
    {"reserved_byte", 1569, T::U8, 1},   {"cargo", 1570, T::S16, 16},
    {"cargo_slots", 1602, T::S16, 1},    {"used_items", 1604, T::S16, 128},
    {"used_count", 1860, T::S16, 1},     {"cargo_months", 1862, T::S16, 16},
    {"cargo_stamp", 1894, T::S32, 16},   {"launch_cost", 1958, T::S32, 1},
    {"exp_reward", 1962, T::S16, 6},     {"best_rank", 1974, T::S16, 1},
}};

// Bytes per element; U8 and Chars both fall through to 1.
constexpr uint16_t element_size(T t) {
    return t == T::S16 ? 2 : t == T::S32 ? 4 : t == T::Objects ? kPimObjectSize : 1;
}

// The table's own check: each block ends where the next begins.
constexpr bool contiguous() {
    for (size_t i = 0; i + 1 < kFields.size(); ++i)
        if (kFields[i].offset + element_size(kFields[i].type) * kFields[i].count != kFields[i + 1].offset)
            return false;
    const PimField& last = kFields.back();
    return last.offset + element_size(last.type) * last.count == kPimSize;
}
static_assert(contiguous());

// Offsets within a 12-byte record. launch_time is the one part of four bytes, which is why
// malfunction follows at 10.
const std::vector<PimObjectPart> kParts = {
    {"kind", 0, false}, {"sat", 2, false}, {"state", 4, false}, {"launch_time", 6, true}, {"malfunction", 10, false},
};

// Aborts in every build, unlike an assert. As it does not return, the callers below can use a
// looked-up pointer after their check without a further test.
[[noreturn]] void misuse(const std::string& what) {
    std::fprintf(stderr, "pim_builder: %s\n", what.c_str());
    std::abort();
}

// Where element index of a name lies, and whether it is 32 bits.
struct Place {
    size_t at;
    uint16_t bytes;
};

// Resolves "block" or "block.part" to a byte position. Object records need a part and other blocks
// refuse one. For example "orbit_objects.launch_time" with index 2 lies at 184 + 2 * 12 + 6 = 214
// and takes 4 bytes. On false, out is left as it was, which lets pim_assign probe a name without
// aborting.
bool locate(const std::string& name, int index, Place* out) {
    std::string block = name, part;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        block = name.substr(0, dot);
        part = name.substr(dot + 1);
    }
    const PimField* f = pim_field(block);
    if (!f || index < 0 || index >= f->count) return false;
    if (f->type == T::Objects) {
        for (const PimObjectPart& p : kParts)
            if (part == p.name) {
                *out = {size_t(f->offset) + size_t(index) * kPimObjectSize + p.offset, uint16_t(p.wide ? 4 : 2)};
                return true;
            }
        return false;
    }
    if (!part.empty()) return false;
    *out = {size_t(f->offset) + size_t(index) * element_size(f->type), element_size(f->type)};
    return true;
}

Place must_locate(const std::string& name, int index) {
    Place p{};
    if (!locate(name, index, &p)) misuse("no field " + name + "[" + std::to_string(index) + "]");
    return p;
}

}  // namespace

// The vector is a copy made on the first call; pim_field points into kFields itself, so its
// pointers stay valid for the whole run.
const std::vector<PimField>& pim_fields() {
    static const std::vector<PimField> fields(kFields.begin(), kFields.end());
    return fields;
}

const PimField* pim_field(const std::string& name) {
    for (const PimField& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

uint16_t pim_field_size(const PimField& f) { return uint16_t(element_size(f.type) * f.count); }

const std::vector<PimObjectPart>& pim_object_parts() { return kParts; }

// Writes the low bytes of the value, lowest first; wider values lose their high bits and -10 in a
// 16-bit field becomes F6 FF.
void PimImage::set(const std::string& name, int index, int64_t value) {
    const Place p = must_locate(name, index);
    // An image that was cut short grows just far enough for this element, with zeros in the gap.
    if (bytes.size() < p.at + p.bytes) bytes.resize(p.at + p.bytes, 0);
    for (uint16_t i = 0; i < p.bytes; ++i) bytes[p.at + i] = uint8_t(uint64_t(value) >> (8 * i));
}

// The counterpart of set, but it aborts rather than grows when the bytes are not there.
int32_t PimImage::get(const std::string& name, int index) const {
    const Place p = must_locate(name, index);
    if (bytes.size() < p.at + p.bytes) misuse(name + " lies past the file's end");
    uint32_t v = 0;
    for (uint16_t i = 0; i < p.bytes; ++i) v |= uint32_t(bytes[p.at + i]) << (8 * i);
    // Two-byte fields are sign-extended, so a stored FF FF comes back as -1. Single bytes come
    // back as 0 to 255.
    return p.bytes == 2 ? int32_t(int16_t(uint16_t(v))) : int32_t(v);
}

void PimImage::set_text(const std::string& name, const std::string& text) {
    const PimField* f = pim_field(name);
    if (!f || f->type != T::Chars || text.size() > f->count) misuse("no text field " + name + " for \"" + text + "\"");
    for (uint16_t i = 0; i < f->count; ++i) bytes[f->offset + i] = i < text.size() ? uint8_t(text[i]) : 0;
}

// Stops at the first NUL or at the block's end, so a text that fills the whole block is read back
// in full.
std::string PimImage::text(const std::string& name) const {
    const PimField* f = pim_field(name);
    if (!f || f->type != T::Chars) misuse("no text field " + name);
    std::string s;
    for (uint16_t i = 0; i < f->count && bytes[f->offset + i]; ++i) s += char(bytes[f->offset + i]);
    return s;
}

// Object records are refused because they have no single element to set: each part needs its own
// name.
void PimImage::fill(const std::string& name, int64_t value) {
    const PimField* f = pim_field(name);
    if (!f || f->type == T::Objects) misuse("cannot fill " + name);
    for (int i = 0; i < f->count; ++i) set(name, i, value);
}

// Works on a copy; the image keeps its own length.
Bytes PimImage::sized(size_t n, uint8_t filler) const {
    Bytes b = bytes;
    b.resize(n, filler);
    return b;
}

// Blocks and elements not set here keep the zero of a fresh image, such as hold_count, minute and
// the object records from 25 on. The three energies are kept in variables because they enter
// load_total and launch_cost as well as their own fields, and all must agree.
PimImage pim_new_game(int16_t level) {
    PimImage g;
    const int16_t life = 50, orbit = 50, approach = 50;
    // With 50 for each energy this is 450 + 750 + 250 = 1,450; launch_cost below comes to -1,500.
    g.set("load_total", 0, 9 * life + 15 * orbit + 5 * approach);
    g.set("capital", 0, 200000);
    for (int n = 0; n < 32; ++n) {
        // Since 5 and 12 share no factor, twelve contracts in a row get twelve different months;
        // contract 7 gets 1 + 35 % 12 = 12.
        g.set("launch_month", n, 1 + (5 * n) % 12);
        g.set("launch_year", n, 2010 + n % 4);
        g.set("launch_open", n, 1);
        g.set("sat_price", n, 100 + 10 * n);
        g.set("sat_divisor", n, 20 + n);
        g.set("sat_film", n, n);
        g.set("sat_income", n, 50 + n);
    }
    g.set("hour", 0, 12);
    g.set("day", 0, 1);
    g.set("month", 0, 1);
    g.set("year", 0, 2010);
    // Marks records 0 to 23 first; the two lines after it then overwrite record 1 and set record
    // 24, so the order matters.
    for (int i = 0; i < 24; ++i) g.set("orbit_objects.kind", i, -1);
    g.set("orbit_objects.kind", 1, -2);
    g.set("orbit_objects.kind", 24, -2);
    // Six of the eight entries become -1 and the last two stay 0, which is why fill is not used
    // here.
    for (int i = 0; i < 6; ++i) g.set("hold_items", i, -1);
    g.fill("crew_items", -1);
    for (int i = 0; i < 25; ++i) {
        // Records 0 to 23 lie six to an orbit on orbits 0 to 3, and record 24 has orbit 4 to
        // itself.
        g.set("orbit_of", i, i < 24 ? i / 6 : 4);
        // Six places spread over 400, with odd orbits shifted by 33, about half a gap. Multiplying
        // before dividing keeps the rounding small: place 5 lies at 333, not 330. Record 7 gets 66
        // + 33 = 99.
        g.set("orbit_pos", i, i < 24 ? (i % 6) * 400 / 6 + 33 * ((i / 6) % 2) : 0);
        g.set("orbit_step", i, 1);
    }
    // Hour, minute, second, day, month and year run together; it repeats the numeric date fields
    // set above, so change both together. Its 14 characters leave a final NUL.
    g.set_text("date_text", "12000001012010");
    g.set("time_speed", 0, -10);
    g.set("life_support", 0, life);
    g.set("orbit_energy", 0, orbit);
    g.set("approach_energy", 0, approach);
    g.set("level", 0, level);
    const int16_t modules[] = {1, 0, 0, -1}, types[] = {4, 1, 0};
    // Four entries against three types: the fourth module is the -1 end mark, whose type stays 0.
    for (int i = 0; i < 4; ++i) g.set("modules", i, modules[i]);
    for (int i = 0; i < 3; ++i) g.set("module_type", i, types[i]);
    for (int n = 0; n < 6; ++n) {
        g.set("exp_price", n, 200 + 10 * n);
        g.set("exp_row2", n, 1000 + 100 * n);
    }
    for (int n = 0; n < 3; ++n) {
        g.set("rep_price", n, 150 + 10 * n);
        g.set("rep_cost", n, 30 + n);
    }
    g.set("cargo_slots", 0, 4);
    g.set("launch_cost", 0, -10 * (life + orbit + approach));
    return g;
}

// One counter runs through all elements in file order, so a value read from the wrong place shows
// up as another element's. It starts at 0x1201 and rises by fewer than a thousand, so 16-bit
// values stay positive. The text block takes no number from it.
PimImage pim_distinct() {
    PimImage g;
    uint32_t c = 0x1201;
    for (const PimField& f : kFields) {
        if (f.type == T::Chars) continue;
        if (f.type == T::Objects) {
            for (int i = 0; i < f.count; ++i)
                for (const PimObjectPart& p : kParts) {
                    const uint32_t v = c++;
                    // For 32-bit parts the low half is the counter with some bits flipped, so
                    // swapped or lost halves are noticed. The first element, load_total, gets
                    // 0x120112A4 by the same formula below.
                    g.set(std::string(f.name) + "." + p.name, i, p.wide ? int64_t((v << 16) | (v ^ 0xA5)) : v);
                }
            continue;
        }
        for (int i = 0; i < f.count; ++i) {
            const uint32_t v = c++;
            g.set(f.name, i,
                  f.type == T::S32 ? int64_t((v << 16) | (v ^ 0xA5)) : f.type == T::U8 ? int64_t(0x40 + (v % 0xBF)) : v);
        }
    }
    // These must come after the loop, which has already put counter values into the same elements.
    g.set("hold_count", 0, 7);
    g.set("crew_count", 0, 1);
    g.set("cargo_slots", 0, 13);
    g.set("used_count", 0, 97);
    g.set("modules", 20, -1);
    for (int i = 0; i < 25; ++i) {
        g.set("orbit_of", i, i % 5);
        g.set("orbit_pos", i, 17 + 15 * i);
    }
    g.set_text("date_text", "23595930122011");
    return g;
}

// Each check comes before the write, so a rejected word leaves the image unchanged. error must
// point to a string, as it is written without a test, and it is left alone on success.
bool pim_assign(PimImage& image, const std::string& word, std::string* error) {
    // The first equals sign splits the word, so a text value may itself contain one.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "not NAME=VALUE: " + word;
        return false;
    }
    std::string name = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    // The bare name takes text. With an index, as in date_text[0]=65, the word goes the numeric
    // way and sets one byte.
    if (name == "date_text") {
        if (value.size() > 15) {
            *error = "date_text holds 15 bytes: " + value;
            return false;
        }
        image.set_text(name, value);
        return true;
    }
    int index = 0;
    const size_t open = name.find('[');
    if (open != std::string::npos) {
        const size_t close = name.find(']', open);
        if (close == std::string::npos) {
            *error = "no ] in " + name;
            return false;
        }
        char* end = nullptr;
        const long i = std::strtol(name.c_str() + open + 1, &end, 10);
        // The digits must run right up to the bracket. The upper limit makes the cast to int
        // exact; locate tests the index against the block's real count.
        if (end != name.c_str() + close || i < 0 || i > 0xFFFF) {
            *error = "bad index in " + name;
            return false;
        }
        index = int(i);
        // Cutting the brackets out turns orbit_objects[3].kind into orbit_objects.kind, the form
        // that locate expects.
        name = name.substr(0, open) + name.substr(close + 1);
    }
    char* end = nullptr;
    // Base 0 accepts 0x10 as 16 and also reads 010 as octal 8, whereas the index above is plain
    // decimal.
    const long long v = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || *end) {
        *error = "bad value in " + word;
        return false;
    }
    Place p{};
    // set would abort on an unknown name, so the place is tried here first to give a message.
    if (!locate(name, index, &p)) {
        *error = "no field " + name + "[" + std::to_string(index) + "]";
        return false;
    }
    image.set(name, index, v);
    return true;
}

std::string pim_show(const Bytes& file) {
    PimImage image;
    image.bytes = file;
    std::string out;
    char line[64];
    for (const PimField& f : kFields) {
        std::snprintf(line, sizeof line, "%4u %-16s", unsigned(f.offset), f.name);
        out += line;
        // A block that is even partly cut off is not printed, since get aborts on missing bytes.
        // The loop goes on so that every block still has its line.
        if (f.offset + pim_field_size(f) > file.size()) {
            out += " (past the end)\n";
            continue;
        }
        if (f.type == T::Chars) {
            out += " \"";
            // Reads the raw bytes instead of calling text, which would hide whatever follows the
            // first NUL.
            for (uint16_t i = 0; i < f.count; ++i) {
                const uint8_t b = file[f.offset + i];
                if (b >= 0x20 && b < 0x7F) {
                    out += char(b);
                } else {
                    std::snprintf(line, sizeof line, "\\x%02X", b);
                    out += line;
                }
            }
            out += "\"\n";
            continue;
        }
        for (int i = 0; i < f.count; ++i) {
            if (f.type == T::Objects) {
                out += i ? " |" : "";
                for (const PimObjectPart& p : kParts) {
                    std::snprintf(line, sizeof line, " %d", image.get(std::string(f.name) + "." + p.name, i));
                    out += line;
                }
            } else {
                std::snprintf(line, sizeof line, " %d", image.get(f.name, i));
                out += line;
            }
        }
        out += "\n";
    }
    // Bytes beyond the last block are not listed; this note is the one sign of them.
    if (file.size() != kPimSize) {
        std::snprintf(line, sizeof line, "(%zu bytes, not %zu)\n", file.size(), kPimSize);
        out += line;
    }
    return out;
}

} // namespace tools
