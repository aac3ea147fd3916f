#include "v32sim/game/swap.h"

#include "chunk/farmem.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/main.h"
#include "v32sim/world/pages.h"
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

}  // namespace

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
    page_src_front();
    page_dst_front();
    // The box is shown without its save block when there is no room for
    // one, and nothing is put back.
    const uint32_t bytes = gr_rect_size(SWAP_SAVE_W, SWAP_SAVE_H);
    void* block = bytes ? fm_alloc(bytes, 0, 0) : nullptr;
    if (block) gr_save_rect(block, SWAP_SAVE_X, SWAP_SAVE_Y, SWAP_SAVE_W, SWAP_SAVE_H);
    gr_select_font(font_6x6);
    // Every drawing colour 1 (the text takes the shadow's colour, drawn
    // over the box), then the fill's 7: solid, whatever second colour and
    // text style the game left (black on black at the start values).
    page_set_fill(1);
    draw_state.fill_colour2 = 1;
    draw_state.text_colour = 1;
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    gr_fill_rect(84, 94, 160, 20);
    page_set_fill(7);
    draw_state.fill_colour2 = 7;
    gr_fill_rect(80, 90, 160, 20);
    gr_draw_text(swap_prompt_text, 85, 94);
    gr_draw_text(swap_prompt_hint, 85, 100);
    // A key or button held from before must be let go first.
    while (swap_any_input()) pc::idle();
    while (!swap_any_input()) pc::idle();
    while (swap_any_input()) pc::idle();
    if (block) {
        gr_restore_rect(block, SWAP_SAVE_X, SWAP_SAVE_Y, SWAP_SAVE_W, SWAP_SAVE_H);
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
