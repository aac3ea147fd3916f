#include "v32sim/game/swap.h"

#include "chunk/farmem.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/main.h"
#include "v32sim/game/volume.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosc.h"

#include <cstring>
#include <string>

uint8_t swap_disk_map[SWAP_MAP_BYTES];
int16_t swap_current_set = -1;
int16_t swap_from_disks = -1;
char swap_prompt_text[] = "Please Insert V32 Disk #.";
char swap_prompt_hint[] = "Press a key when ready...";
char swap_disk_dir[] = "..\\V32DISK?";

namespace {

// The '#' takes the digit: "Please Insert V32 Disk 2.".
constexpr int kPromptDigit = 23;
constexpr int kDirDigit = 10;
static_assert(sizeof("Please Insert V32 Disk #.") > kPromptDigit + 1);

// "<prefix><n><suffix>" with n in decimal.
void numbered_name(char* out, const char* prefix, int16_t n, const char* suffix) {
    char digits[8];
    int k = 0;
    uint16_t v = uint16_t(n < 0 ? -n : n);
    do {
        digits[k++] = char('0' + v % 10);
        v = uint16_t(v / 10);
    } while (v);
    int o = 0;
    for (const char* p = prefix; *p; ++p) out[o++] = *p;
    if (n < 0) out[o++] = '-';
    while (k) out[o++] = digits[--k];
    for (const char* p = suffix; *p; ++p) out[o++] = *p;
    out[o] = 0;
}

bool mode13() { return pc::peekb(pc::bda(0x49)) == 0x13; }
uint8_t* pixel(int16_t x, int16_t y) { return pc::mem_at(0xA0000u + uint32_t(y) * 320u + uint32_t(x)); }

void default_save(void* block, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (!mode13()) return;
    auto* out = static_cast<uint8_t*>(block);
    for (int16_t r = 0; r < h; ++r) std::memcpy(out + r * w, pixel(x, int16_t(y + r)), size_t(w));
}

void default_restore(const void* block, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (!mode13()) return;
    auto* in = static_cast<const uint8_t*>(block);
    for (int16_t r = 0; r < h; ++r) std::memcpy(pixel(x, int16_t(y + r)), in + r * w, size_t(w));
}

void fill(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t colour) {
    for (int16_t r = 0; r < h; ++r) std::memset(pixel(x, int16_t(y + r)), colour, size_t(w));
}

// The shadow in colour 1, the box in colour 7; the two lines at (85, 94)
// and (85, 100) in the 6x6 font are the fonts issue's.
void default_box(const char*, const char*) {
    if (!mode13()) return;
    fill(84, 94, 160, 20, 1);
    fill(80, 90, 160, 20, 7);
}

}  // namespace

const SwapPromptDraw swap_prompt_default = {default_save, default_box, default_restore};
SwapPromptDraw swap_prompt_draw = swap_prompt_default;

void swap_probe_disk() {
    FileHandle h = my_fopen("vmcode.ovl", "rb");
    if (h) vol_fclose(h);
}

void swap_select_volume(int16_t n) {
    if (n == swap_current_set) return;
    swap_current_set = n;
    swap_probe_disk();
    char name[24];
    numbered_name(name, "VOL", n, ".MAP");
    pc::dosc::FILE* f = pc::dosc::fopen(name, "rb");
    if (!f) system_error_exit("swap.c", 121, name);
    // At most the map's 14 bytes; a shorter map leaves the rest as it was.
    pc::dosc::fread(swap_disk_map, 1, SWAP_MAP_BYTES, f);
    pc::dosc::fclose(f);
    numbered_name(name, "CMP", n, ".RMF");
    vol_add_map(name);
}

int16_t swap_running_from_disks() {
    if (swap_from_disks < 0) {
        std::string dir;
        pc::dos::getcwd(0, &dir);
        for (char& c : dir) c = vol_upper(c);
        swap_from_disks = dir.find("V32DISK") != std::string::npos ? 1 : 0;
    }
    return swap_from_disks;
}

int16_t swap_any_input() {
    if (kb_get_key()) return 1;
    if (stick_button(0) || stick_button(1)) return 1;
    if (ms_button(0) || ms_button(1)) return 1;
    return 0;
}

void swap_prompt() {
    draw_state.drawing_page = draw_state.front_page;
    // Without room for the save block the box is shown all the same, and
    // nothing is put back.
    void* block = fm_alloc(uint32_t(SWAP_SAVE_W) * SWAP_SAVE_H, 0, 0);
    if (block) swap_prompt_draw.save(block, SWAP_SAVE_X, SWAP_SAVE_Y, SWAP_SAVE_W, SWAP_SAVE_H);
    swap_prompt_draw.box(swap_prompt_text, swap_prompt_hint);
    // A key or button held from before must be let go first.
    while (swap_any_input()) pc::idle();
    while (!swap_any_input()) pc::idle();
    while (swap_any_input()) pc::idle();
    if (block) {
        swap_prompt_draw.restore(block, SWAP_SAVE_X, SWAP_SAVE_Y, SWAP_SAVE_W, SWAP_SAVE_H);
        fm_free(block);
    }
}

void swap_request_disk(int16_t volume, const char* name) {
    if (!disk_prompts_enabled) return;
    uint8_t d = volume >= 0 && volume < SWAP_MAP_BYTES ? swap_disk_map[volume] : 0x80;
    if (d & 0x80) system_error_exit("swap.c", 163, name);
    char digit = char('0' + d);
    swap_prompt_text[kPromptDigit] = digit;
    DrawState saved = draw_state;
    swap_prompt();
    draw_state = saved;
    if (swap_running_from_disks() == 1) {
        swap_disk_dir[kDirDigit] = digit;
        // A directory that is not there leaves the open failing, and the
        // prompt comes again.
        pc::dos::chdir(swap_disk_dir);
    }
}
