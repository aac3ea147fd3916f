// The name key of the resource volumes: the 32-bit number under which a
// volume map lists a member, computed from its base name and the map's
// four key positions. It finds files only; it guards nothing. The volume
// builders of tools/ compute their keys here too.
#pragma once
#include <cstdint>

inline constexpr int VOL_NAME_BYTES = 13;

constexpr char vol_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The base name of a requested name: after the first '\' of a name that
// begins with "CMP" (a campaign directory CMP<n>\), else the whole name.
constexpr const char* vol_base_name(const char* name) {
    if (vol_upper(name[0]) == 'C' && vol_upper(name[1]) == 'M' && vol_upper(name[2]) == 'P') {
        for (const char* p = name; *p; ++p)
            if (*p == '\\') return p + 1;
    }
    return name;
}

// Each byte counts as a signed 8-bit value; the sum times the XOR is cut
// to 16 bits and added as a signed value.
constexpr uint32_t vol_name_key(const char* base, const int8_t positions[4]) {
    char buf[VOL_NAME_BYTES] = {};
    for (int i = 0; i < VOL_NAME_BYTES && base[i]; ++i) buf[i] = vol_upper(base[i]);
    uint16_t sum = 0, x = 0;
    for (int i = 0; i < VOL_NAME_BYTES && buf[i]; ++i) {
        uint16_t c = uint16_t(int16_t(int8_t(buf[i])));
        sum = uint16_t(sum + c);
        x = uint16_t(x ^ c);
    }
    uint32_t key = 0;
    for (int k = 0; k < 4; ++k) {
        // A position outside the 13-byte buffer reads 0, as one past the
        // name's end does.
        int p = positions[k];
        int8_t b = (p >= 0 && p < VOL_NAME_BYTES) ? int8_t(buf[p]) : int8_t(0);
        key = uint32_t(key * 256u + uint32_t(int32_t(b)));
    }
    uint16_t product = uint16_t(uint32_t(sum) * uint32_t(x));
    return uint32_t(key + uint32_t(int32_t(int16_t(product))));
}

namespace vol_key_check {
inline constexpr int8_t kFirstFour[4] = {0, 1, 2, 3};
static_assert(vol_name_key("abc", kFirstFour) == 0x41427480u);
}  // namespace vol_key_check
