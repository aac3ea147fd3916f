/*
 * Builds the archive front to back in one buffer: the members are packed first, because the table
 * that precedes the data needs their stored sizes and the offsets that follow from them.
 */
#include "tools/scriptplay/stk_writer.h"

namespace tools {

Bytes pack_stk_data(const Bytes& data, bool long_match, const LzssOptions& options) {
    Bytes out;
    put_u32le(out, uint32_t(data.size()));
    LzssOptions o = options;
    if (long_match) {
        o.variant = LzssVariant::long_match;
        out.insert(out.end(), {0x34, 0x12, 0x78, 0x56});
    }
    Bytes s = encode_lzss(data, o);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes build_stk(const std::vector<StkMember>& members) {
    Bytes out;
    out.push_back(uint8_t(members.size()));
    out.push_back(uint8_t(members.size() >> 8));
    std::vector<Bytes> stored;
    for (const auto& m : members) stored.push_back(m.packed ? pack_stk_data(m.data, m.long_match, m.lzss) : m.data);
    // The first data byte follows the count and the table, so two members start at 2 + 22 * 2 =
    // 46.
    uint32_t offset = uint32_t(2 + 22 * members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        uint8_t name[13] = {};
        // Byte 13 stays zero, since the copy stops at 12 characters.
        for (size_t k = 0; k < members[i].name.size() && k < 12; ++k) name[k] = uint8_t(members[i].name[k]);
        out.insert(out.end(), name, name + 13);
        put_u32le(out, uint32_t(stored[i].size()));
        put_u32le(out, offset);
        out.push_back(members[i].packed ? 1 : 0);
        offset += uint32_t(stored[i].size());
    }
    for (const auto& s : stored) out.insert(out.end(), s.begin(), s.end());
    return out;
}

} // namespace tools
