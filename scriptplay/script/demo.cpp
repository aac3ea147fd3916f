// demo_main: the player's main, from the medium test to the shutdown.
#include "scriptplay/script/boot.h"

#include "scriptplay/base/files.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/xms.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/requirements.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosc.h"

#include <cstring>

namespace {

// Fifteen characters of a name, ".let" and the closing zero need 20 bytes, so font names built
// from intro.inf fit with room over.
constexpr int kNameRoom = 32;
// A name of intro.inf holds at most this many characters; a longer one is
// skipped.
constexpr int32_t kFontNameChars = 15;
constexpr const char* kDefaultFonts[4] = {"jeulet1.let", "jeulet2.let", "jeucar1.let", "jeumath.let"};

// This has static storage because extra_args keeps a pointer to it after demo_main returns.
// "INSTALL:" takes 8 characters, which leaves 7 for the number before the closing zero.
char install_word[16];

// Through the file layer (an archive member or a DOS file), quietly.
bool file_there(const char* name) {
    char copy[kNameRoom];
    // A name of 32 characters or more does not fit the copy and counts as absent.
    if (strlen(name) >= sizeof copy) return false;
    strcpy(copy, name);
    const int16_t saved = mem_flags;
    // MEM_QUIET is added for this one call only; the saved flags go back whatever the result.
    mem_flags = int16_t(mem_flags | MEM_QUIET);
    const int32_t size = fio_file_size(copy);
    mem_flags = saved;
    return size >= 0;
}

// Drive C: or later: the medium is read-only when "$$$.$$$" cannot be
// created there.
uint16_t medium_mode() {
    // Drives count from 0, so A: and B: return here without the write test.
    if (pc::dos::current_drive() < 2) return BOOT_NORMAL;
    uint16_t h = 0;
    if (pc::dos::create("$$$.$$$", 0, &h) != 0) {
        // The disk space demand is dropped for a read-only medium. demo_main must therefore set
        // req_disk_kb before it calls this.
        req_disk_kb = 0;
        return BOOT_READ_ONLY;
    }
    pc::dos::close(h);
    pc::dos::remove("$$$.$$$");
    return BOOT_NORMAL;
}

void load_font(int slot, const char* name) {
    char copy[kNameRoom];
    // The copy is unchecked; the callers pass at most 19 characters. An absent font leaves its
    // slot as it was, which is why demo_main clears the table first.
    strcpy(copy, name);
    if (file_there(copy)) font_slots[slot] = fnt_load(copy);
}

}  // namespace

// Without intro.inf the four default fonts are used. With it, each line names the font of the next
// slot, and slots beyond the last line stay empty.
void demo_load_fonts() {
    char inf[] = "intro.inf";
    if (!file_there(inf)) {
        for (int i = 0; i < 4; ++i) load_font(i, kDefaultFonts[i]);
        return;
    }
    auto* data = static_cast<uint8_t*>(fio_load(inf));
    if (!data) return;
    // The size belongs to the latest load, so it is taken here, before the fonts below are loaded.
    const int32_t size = fio_loaded_size;
    int32_t at = 0;
    for (int slot = 0; slot < 4 && at < size; ++slot) {
        const int32_t start = at;
        while (at < size && data[at] >= 32) ++at;
        const int32_t n = at - start;
        // The slot number moves on even when a name is too long, so later names keep the slot that
        // matches their line.
        if (n <= kFontNameChars) {
            char name[kNameRoom];
            memcpy(name, data + start, size_t(n));
            strcpy(name + n, ".let");
            load_font(slot, name);
        }
        // Steps over a two-byte line end: after "ab", CR, LF the scan stops at 2 and the next name
        // starts at 4.
        at += 2;
    }
    ram_free(data);
}

namespace {

// The 32-bit count at offset 44 of the script's header, through the
// loader (a packed member cannot be read in place).
int32_t variable_count(const char* script) {
    char copy[SCENE_NAME_ROOM];
    strcpy(copy, script);
    const int16_t saved = mem_flags;
    mem_flags = int16_t(mem_flags | MEM_QUIET);
    auto* data = static_cast<uint8_t*>(fio_load(copy));
    mem_flags = saved;
    if (!data) return 0;
    int32_t count = 0;
    // A file too short to hold all four bytes of the count gives 0 variables.
    if (fio_loaded_size >= int32_t(TOT_VARIABLES + 4)) {
        const uint8_t* b = data + TOT_VARIABLES;
        // The bytes are stored low byte first. They are widened to unsigned before the shift so
        // that a top byte of 128 or more does not shift into the sign of an int.
        count = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    ram_free(data);
    return count;
}

}  // namespace

// The first word selects the work: "INSTLOAD", a script name without its extension, or script and
// archive joined by a colon. With no word, intro.tot is run.
int16_t demo_main(int16_t count, char** words) {
    const char* first = count > 1 ? words[1] : nullptr;
    req_adapter_class = 17;
    req_mouse = count <= 2 ? 21 : 0;
    req_disk_kb = 50;
    req_memory_kb = 550;
    ram_reserve = -5000;
    gdr_set_line_routine();
    instload_flag = first && strcmp(first, "INSTLOAD") == 0;
    // INSTLOAD skips the write test, so no trial file is made and req_disk_kb stays at 50.
    const uint16_t mode = instload_flag ? BOOT_NORMAL | BOOT_NO_CHECKS : medium_mode();
    boot_sys_init(1000, mode);
    xms_store_init(60, 0);

    // For "game:disk.stk" the archive opened is "disk.stk" and the script becomes "game.tot".
    const char* colon = first && !instload_flag ? strchr(first, ':') : nullptr;
    if (colon) {
        arc_open(colon + 1);
    } else if (file_there("intro.stk")) {
        arc_open("intro.stk");
    }

    pic256_install_hooks();
    display_mode = 16;
    vid_set_mode(16);
    mse_shift_x = mse_shift_y = 1;
    scroll_x = scroll_y = 0;

    // Interrupt 24h is DOS's critical error handler, called when a device fails.
    pc::set_vector(0x24, pc::make_stub(demo_crit_error));

    script_base = nullptr;
    script_end = nullptr;
    tot_script_size = 0;
    tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
    tot_texts_loaded = 0;
    tot_ext_handle = -1;
    script_vars = nullptr;
    script_vars_size = 0;
    demo_palette = pal_startup_create(display_mode);
    pal_current = demo_palette;
    // Must come before demo_load_fonts, which leaves the slot of a missing font untouched.
    memset(font_slots, 0, sizeof font_slots);
    demo_load_fonts();

    // A script word whose name would not fit runs no script.
    char script[SCENE_NAME_ROOM] = "";
    if (!first || instload_flag) {
        strcpy(script, "intro.tot");
    } else {
        const size_t n = colon ? size_t(colon - first) : strlen(first);
        // The 5 covers ".tot" and the closing zero.
        if (n + 5 <= sizeof script) {
            memcpy(script, first, n);
            strcpy(script + n, ".tot");
        }
    }
    if (script[0] && file_there(script)) {
        const int32_t vars = variable_count(script);
        // A count the memory cannot hold asks for more than one request
        // may: the memory manager's own fatal error.
        const int32_t bytes = vars < 0 || vars > RAM_MAX_REQUEST / 4 ? RAM_MAX_REQUEST + 1 : vars * 4;
        script_vars = static_cast<uint8_t*>(ram_alloc(bytes));
        script_vars_size = script_vars ? uint32_t(bytes) : 0;
        if (script_vars) memset(script_vars, 0, script_vars_size);
        // Must follow the clearing of the variables, which would wipe it; the offset is 4 * 58 =
        // 232 bytes.
        if (instload_flag) expr_var_put(4 * 58, 4, 1);
        memcpy(tot_name, script, sizeof script);
        demo_run();
        ram_free(script_vars);
        script_vars = nullptr;
        script_vars_size = 0;
        tot_free_scene();
    }

    // The loop takes each slot by reference, so the table itself is cleared and keeps no pointer
    // to a freed font.
    for (FontInfo*& f : font_slots) {
        fnt_free(f);
        f = nullptr;
    }
    pal_startup_free(demo_palette);
    demo_palette = nullptr;
    arc_close_last();

    // A nonzero install_code leaves SETUP and its two words for the next program. This branch
    // neither removes intro.$$$ nor resets the video mode.
    if (install_code != 0) {
        strcpy(run_program, "SETUP");
        pc::dosc::snprintf(install_word, sizeof install_word, "INSTALL:%d", int(install_code));
        extra_args[0] = install_word;
        extra_args[1] = "INSTLOAD";
    } else {
        pc::dos::remove("intro.$$$");
        vid_set_mode(-1);
        call_program[0] = 0;
    }
    // The stores close in the reverse of their starting order: XMS first, then the system.
    xms_store_shutdown();
    boot_shutdown();
    return 0;
}
