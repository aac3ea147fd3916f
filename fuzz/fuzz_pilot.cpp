// The pilot's names on any "player.dat": the first 91 bytes of the input
// are the file (a shorter input is padded with zeros), the rest a text.
// The names stay in their room, and every expansion of the "%" codes,
// of fixed texts that grow the most and of the input's own text, stays
// in the bounded buffer (an exact-size block, so ASan sees one byte past).
#include "v32sim/files/volume.h"
#include "v32sim/game/message.h"
#include "machine_harness.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    vol_bind_services();
}

void expand(const char* text) {
    std::unique_ptr<char[]> out(new char[MSG_EXPAND_BYTES]);
    if (msg_expand(out.get(), text) != out.get()) __builtin_trap();
    if (std::strlen(out.get()) > size_t(MSG_EXPAND_BYTES - 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len > 4096) return 0;
    uint8_t player[MSG_PLAYER_BYTES] = {};
    std::memcpy(player, data, len < sizeof player ? len : sizeof player);
    FILE* f = std::fopen((folder + "/player.dat").c_str(), "wb");
    if (!f) __builtin_trap();
    std::fwrite(player, 1, sizeof player, f);
    std::fclose(f);
    msg_load_pilot();
    if (std::strlen(msg_first_name) > 15 || std::strlen(msg_last_name) > 15 || std::strlen(msg_call_name) > 19)
        __builtin_trap();
    std::string text;
    for (int i = 0; i < 60; ++i) text += "%C%F%L%c%f%l%%%x";
    expand(text.c_str());
    expand("%");
    expand("");
    if (len > sizeof player) {
        const std::string own(reinterpret_cast<const char*>(data + sizeof player), len - sizeof player);
        expand(own.c_str());
    }
    return 0;
}
