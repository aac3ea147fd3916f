/*
 * Runs scripts as chains of scenes and as nested calls. demo_run sets up the run's memory and
 * surfaces, enters tot_run and takes everything down afterwards. scene_loop loads a script,
 * presets its variables, executes its blocks and releases its data, and goes round again while
 * tot_switch has left a name in next_script. tot_call and tot_return park the globals of the
 * running level in call_levels, enter tot_run again and load them back. leave_flag ties these
 * together: a nonzero value means the scene is being left, and 2 also survives the return to a
 * calling level.
 */
#include "scriptplay/script/scene.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/imd_script.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tilemap.h"
#include "scriptplay/script/xop.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>

char next_script[SCENE_NAME_ROOM];
Surface* pic_slots[PIC_SLOTS];
Surface* demo_back_buffer = nullptr;
Surface* demo_cursor_sheet = nullptr;
Surface* demo_cursor_back = nullptr;
int16_t split_rows = 0;
Surface* demo_split[2] = {nullptr, nullptr};
uint8_t* hot_table = nullptr;
int16_t cur_hot_var[2] = {-1, -1};
uint32_t demo_time_origin = 0;
// call_depth counts the records in use and call_current is the level now running. They are equal
// after tot_call and differ while tot_return runs a function of another level.
int16_t call_depth = 0;
int16_t call_current = 0;
ScriptLevel call_levels[CALL_DEPTH_MAX + 1];

namespace {

// The back buffer is a copy of the screen record (modes 16 and 20), not a
// surface of its own.
bool back_is_record = false;

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Variables are addressed by byte offset, four bytes each, so variable 13 lies at offset 52.
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }

// Long-lived blocks: placed where the scenes' data that come and go do
// not break the free space up.
struct LongLived {
    // The old value is taken before the constructor body sets the flag, so nested marks put back
    // what they found.
    uint8_t saved = ram_high;
    LongLived() { ram_high = 1; }
    ~LongLived() { ram_high = saved; }
};

// Only pointers and sizes are copied, not the blocks behind them. A block must therefore stay
// allocated while its level waits in a record.
void level_save(ScriptLevel& l) {
    l.hot_var[0] = cur_hot_var[0];
    l.hot_var[1] = cur_hot_var[1];
    l.texts = tot_texts;
    l.texts_size = tot_texts_size;
    l.texts_loaded = tot_texts_loaded;
    l.script = script_base;
    l.script_size = tot_script_size;
    l.resources = tot_resources;
    l.ext_index = tot_ext_index;
    l.ext_handle = tot_ext_handle;
    l.ima = tot_ima;
    l.ima_size = tot_ima_size;
    l.vars = script_vars;
    l.vars_size = script_vars_size;
    l.format_level = tot_format_level;
    l.string_element = tot_string_element;
    memcpy(l.name, tot_name, sizeof l.name);
}

// The ".EXT" name follows from the script name, which comes back with it.
void level_load(const ScriptLevel& l) {
    cur_hot_var[0] = l.hot_var[0];
    cur_hot_var[1] = l.hot_var[1];
    tot_texts = l.texts;
    tot_texts_size = l.texts_size;
    tot_texts_loaded = l.texts_loaded;
    script_base = l.script;
    tot_script_size = l.script_size;
    // script_end is not kept in the record; it is worked out again from the base and the size.
    script_end = script_base ? script_base + tot_script_size : nullptr;
    tot_resources = l.resources;
    tot_ext_index = l.ext_index;
    tot_ext_handle = l.ext_handle;
    tot_ima = l.ima;
    tot_ima_size = l.ima_size;
    script_vars = l.vars;
    script_vars_size = l.vars_size;
    tot_format_level = l.format_level;
    tot_string_element = l.string_element;
    memcpy(tot_name, l.name, sizeof tot_name);
}

// The script's pointers forgotten (they stay in a record or were freed).
void forget_scene_data() {
    tot_texts = nullptr;
    tot_texts_size = 0;
    tot_texts_loaded = 0;
    tot_resources = nullptr;
    tot_ima = nullptr;
    tot_ima_size = 0;
    tot_ext_index = nullptr;
    tot_ext_handle = -1;
}

// An offset of the header, read as the executor reads positions: null
// when it does not lie inside the script.
uint8_t* script_at(uint32_t header_offset) {
    // Two bytes must be readable at the offset. The sum is made in 64 bits so that a large offset
    // cannot wrap round and pass the test.
    if (!script_base || int64_t(header_offset) + 2 > tot_script_size) return nullptr;
    uint16_t at = u16_at(script_base + header_offset);
    return at < uint32_t(tot_script_size) ? script_base + at : nullptr;
}

void create_variables() {
    // The count is a 32-bit value read as two 16-bit halves, low half first; a script too short to
    // hold it has 0 variables. A count of 512 gives 2048 bytes.
    int32_t count = tot_script_size >= int32_t(TOT_VARIABLES + 4)
                        ? int32_t(uint32_t(u16_at(script_base + TOT_VARIABLES)) |
                                  uint32_t(u16_at(script_base + TOT_VARIABLES + 2)) << 16)
                        : 0;
    // A count the memory cannot hold asks for more than one request may:
    // the memory manager's own fatal error.
    int32_t bytes = count < 0 || count > RAM_MAX_REQUEST / 4 ? RAM_MAX_REQUEST + 1 : count * 4;
    LongLived mark;
    script_vars = static_cast<uint8_t*>(ram_alloc(bytes));
    script_vars_size = script_vars ? uint32_t(bytes) : 0;
    if (script_vars) memset(script_vars, 0, script_vars_size);
}

// Runs at each scene's start, also when the variables are carried over from the scene before, so
// whatever a script stored in these numbers is replaced.
void preset_variables() {
    scr_put_date_time();
    put_var(13, input_device);
    put_var(14, (sound_flags & 0xFF) + ((sound_flags & SND_MIDI) ? 8 : 0));
    int32_t video = display_mode;
    if (display_mode == 13 && colour_count == 256) video = 14;
    if (display_mode == 16) video = 15;
    put_var(15, video);
    put_var(16, language);
}

void scene_release(bool kept, int16_t n) {
    // A script loaded by the caller belongs to it.
    if (kept) {
        // With the base cleared, tot_free_scene no longer sees the caller's script, and the next
        // scene of the chain loads its own.
        script_base = nullptr;
        script_end = nullptr;
        tot_script_size = 0;
    }
    tot_free_scene();
    scr_rect_level_end();
    // A scene run with -1 shares its caller's pictures, layers and sounds, so they must outlive
    // it.
    if (n != -1) {
        tile_map_free();
        cine_free_all();
        lay_free_all();
        for (int16_t i = 0; i < 20; ++i) pic_slot_free(i);
        pcm_stop(0);
        snd_slots_free(0);
    }
    scr_imd_release();
}

// One turn plays one scene. It ends when no next script was named, when there is no script to
// start with, or when loading fails.
void scene_loop(int16_t n) {
    for (;;) {
        hot_check(4);
        if (n == -1) {
            scr_level_reset(0);
        } else {
            scr_level_reset(1);
            memset(xop_sheet_fonts, 255, sizeof xop_sheet_fonts);
            lay_reset();
            cine_slots_clear();
            memset(pic_slots, 0, sizeof pic_slots);
            memset(pic_bands, 0, sizeof pic_bands);
            memset(pic_band_height, 0, sizeof pic_band_height);
            // The clearing above also dropped the run's own surfaces, so these slots are filled
            // again before the script can draw.
            pic_slots[PIC_SCREEN] = &vid_screen;
            pic_slots[PIC_BACK] = demo_back_buffer;
            pic_slots[PIC_CURSOR] = demo_cursor_sheet;
        }
        forget_scene_data();
        cur_hot_var[0] = -1;
        // Cleared before the script runs, so that a name found afterwards can only come from this
        // scene.
        next_script[0] = 0;
        if (!tot_name[0] && !script_base) return;
        // A script already in memory was put there by tot_return through level_load; it is run as
        // it is and must not be freed here.
        const bool kept = script_base != nullptr;
        char name[SCENE_NAME_ROOM];
        memcpy(name, tot_name, sizeof name);
        if (!script_base) tot_load(name);
        if (!script_base) {
            hot_cursor_hide();
            // A failed load counts as a full leave: 2 is not reset by tot_call or tot_return, so
            // the calling levels see it too.
            leave_flag = 2;
            return;
        }
        tot_load_scene(name);
        // Variables are made only when there are none, so the scenes of a chain share one set, as
        // does a level called without bit 0.
        if (!script_vars) create_variables();
        script_pos = script_at(TOT_MAIN);
        preset_variables();
        scr_exec_blocks();
        // A switch ends only this scene, so its mark is dropped before the screen update; 2 stays.
        if (next_script[0] && leave_flag != 2) leave_flag = 0;
        scr_screen_update();
        scene_release(kept, n);
        if (!next_script[0]) return;
        memcpy(tot_name, next_script, sizeof tot_name);
        // The first scene of a run is a full one; so are the next.
        if (n == -2) n = 0;
    }
}

// The bytes of rows of the screen's memory, for the split copies.
uint32_t screen_bytes(const Surface& s, uint32_t rows) {
    const uint16_t mode = s.mode & 0x7F;
    const uint32_t w = s.width;
    if (mode == 19 || mode == 24) return w * rows;
    if (mode >= 20 && mode <= 23) return w / 4 * rows;
    if (mode == 5 || mode == 7) return (w + 3) / 4 * rows;
    return (w + 7) / 8 * rows;
}

// Copies the record only, so both records show the same pixel memory. The copy is released with
// ram_free, not vid_surface_free, and is null when the allocation fails.
Surface* record_copy(const Surface& s) {
    auto* c = static_cast<Surface*>(ram_alloc(sizeof(Surface)));
    if (c) *c = s;
    return c;
}

}  // namespace

void scr_put_date_time() {
    pc::Regs d;
    // DOS function 2Ah returns the year in CX, the month in DH and the day in DL; 2Ch returns the
    // hour in CH, the minute in CL and the second in DH.
    d.ah = 0x2A;
    pc::int86(0x21, d);
    pc::Regs t;
    t.ah = 0x2C;
    pc::int86(0x21, t);
    put_var(5, d.cx);
    put_var(6, d.dh);
    put_var(7, 0);
    put_var(8, d.dl);
    put_var(9, t.ch);
    put_var(10, t.cl);
    put_var(11, t.dh);
}

// The counters are reached through pointers that tot_run aims at its own locals, so this resets
// the running level only and needs those pointers set beforehand.
void scr_level_reset(uint8_t full) {
    *loop_depth = 0;
    *loop_exit = -1;
    *scr_rect_count = 0;
    block_break = 0;
    leave_flag = 0;
    if (full) {
        pal_cycle_clear();
        snd_playing_clear();
    }
}

void tot_run(int16_t n) {
    // The globals are about to point at locals of this call, so the old pointers must be back in
    // place before it returns.
    int16_t* const saved_depth = loop_depth;
    int16_t* const saved_exit = loop_exit;
    int16_t* const saved_rects = scr_rect_count;
    uint8_t* const saved_pos = script_pos;
    char saved_name[SCENE_NAME_ROOM];
    memcpy(saved_name, tot_name, sizeof saved_name);
    int16_t depth = 0, exit = -1, rects = 0;
    loop_depth = &depth;
    loop_exit = &exit;
    scr_rect_count = &rects;
    if (n >= 1) {
        scr_level_reset(0);
        // A function's saved rectangles count in its caller's level.
        scr_rect_count = saved_rects;
        // The header holds a table of 16-bit positions, two bytes for each function, so function 3
        // is looked up at TOT_FUNCTIONS + 6.
        script_pos = script_at(TOT_FUNCTIONS + 2u * uint32_t(n));
        scr_exec_blocks();
        // A leave inside a function is raised to 2, since the code that called the function must
        // stop as well.
        if (leave_flag != 0) leave_flag = 2;
    } else {
        scene_loop(n);
    }
    // scene_loop overwrites tot_name at each switch; the caller needs its own name back.
    memcpy(tot_name, saved_name, sizeof tot_name);
    loop_depth = saved_depth;
    loop_exit = saved_exit;
    scr_rect_count = saved_rects;
    script_pos = saved_pos;
}

void demo_run() {
    // The table has to exist before demo_state_init, which clears it.
    hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
    if (hot_table) memset(hot_table, 0, HOT_TABLE_BYTES);
    call_depth = call_current = 0;
    xop_stack_pos = 0;
    demo_state_init();
    snd_slots_clear();
    tot_run(-2);
    cur_hot_var[0] = -1;
    // The hook is optional and is called only when MIDI is on.
    if ((sound_flags & SND_MIDI) && adl_stop_hook) adl_stop_hook(0);
    snd_slots_free(1);
    ram_free(hot_table);
    hot_table = nullptr;
    demo_screen_free();
}

void demo_state_init() {
    hot_table_clear();
    if (demo_palette) {
        pal_startup_point(demo_palette, display_mode);
        vid_set_palette(demo_palette);
    }
    // Must come before the fill, because a split moves vid_screen to other pixel memory and
    // another height.
    demo_screen_init();
    vid_fill_rect(&vid_screen, scroll_x, scroll_y, int16_t(scroll_x + 319), int16_t(scroll_y + 199), 0);
    // This centres a 16 x 16 cursor on a 320 x 200 screen: (320 - 16) / 2 = 152 and (200 - 16) / 2
    // = 92.
    if (input_device == 1) mse_set(152, 92);
    hot_input_reset(152, 92);
    cur_reset();
    scr_flags = 0;
    draw_origin_x = draw_origin_y = 0;
    scr_spare = 0;
    scr_cga_blank = 0;
    hot_levels_reset();
    demo_time_origin = tick_ms();
}

void demo_screen_init() {
    LongLived mark;
    demo_split[0] = demo_split[1] = nullptr;
    // A split leaves the upper part in a copy and narrows vid_screen to the panel that follows it
    // in memory. In mode 19 at 320 x 200 with 40 rows, the upper copy keeps 160 rows, the panel
    // starts 51,200 bytes in, and the third record starts 12,800 bytes after that, at 64,000.
    if (split_rows > 0 && split_rows < int16_t(vid_screen.height)) {
        Surface* upper = record_copy(vid_screen);
        if (upper) {
            upper->height = uint16_t(upper->height - uint16_t(split_rows));
            vid_screen.pixels = upper->pixels + uint16_t(screen_bytes(*upper, upper->height));
            vid_screen.height = uint16_t(split_rows);
            Surface* behind = record_copy(vid_screen);
            if (behind) {
                behind->width = 320;
                behind->pixels = vid_screen.pixels + uint16_t(screen_bytes(vid_screen, vid_screen.height));
            }
            demo_split[0] = upper;
            demo_split[1] = behind;
        }
    }
    split_line = demo_split[0] ? int16_t(demo_split[0]->height) : 0;
    back_is_record = false;
    if (display_mode == 16) {
        demo_back_buffer = record_copy(vid_screen);
        // 640 pixels at 8 to a byte make 80 bytes a row, and 400 rows make 32,000, the start of
        // the second page.
        if (demo_back_buffer) demo_back_buffer->pixels = vid_screen.pixels + 32000;
        back_is_record = true;
    } else if (display_mode == 20) {
        // Four pixels share an address in this mode. A 320 x 200 screen needs 16,000 and leaves
        // room for a second page; 640 x 400 needs 64,000, so drawing goes straight to the screen.
        const uint32_t page = uint32_t(vid_screen.width) * vid_screen.height / 4;
        if (page > 32768) {
            demo_back_buffer = &vid_screen;
        } else {
            demo_back_buffer = record_copy(vid_screen);
            back_is_record = true;
            if (demo_back_buffer) {
                // The back page starts behind whatever lies last in video memory: the third split
                // record if there is one, else the screen.
                const Surface& after = demo_split[1] ? *demo_split[1] : vid_screen;
                demo_back_buffer->pixels = after.pixels + uint16_t(screen_bytes(after, after.height));
            }
        }
    } else {
        demo_back_buffer = vid_surface_create(display_mode, 320, 200, 0);
    }
    // Where the back buffer is the screen itself, this clears the visible picture.
    if (demo_back_buffer) vid_clear_surface(demo_back_buffer);
    demo_cursor_sheet = vid_surface_create(display_mode, 32, 16, VID_WITH_MASK);
    demo_cursor_back = vid_surface_create(display_mode, 16, 16, 0);
    pic_slots[PIC_SCREEN] = &vid_screen;
    pic_slots[PIC_BACK] = demo_back_buffer;
    pic_slots[PIC_CURSOR] = demo_cursor_sheet;
    pic_slots[PIC_SPLIT] = demo_split[0];
    pic_slots[PIC_SPLIT + 1] = demo_split[1];
}

void demo_screen_free() {
    if (demo_cursor_sheet) vid_surface_free(demo_cursor_sheet);
    if (demo_cursor_back) vid_surface_free(demo_cursor_back);
    demo_cursor_sheet = demo_cursor_back = nullptr;
    if (demo_split[0]) {
        // The upper copy still holds the original pixel start, but its height was cut, so the full
        // size is set again. This has to happen before the copy is freed.
        vid_screen = *demo_split[0];
        vid_screen.width = 320;
        vid_screen.height = 200;
        ram_free(demo_split[0]);
        ram_free(demo_split[1]);
        demo_split[0] = demo_split[1] = nullptr;
    }
    split_line = 0;
    // Three kinds of back buffer end differently: the screen itself is not freed, a record copy
    // goes through ram_free, and a surface of its own through vid_surface_free.
    if (demo_back_buffer && demo_back_buffer != &vid_screen) {
        if (back_is_record)
            ram_free(demo_back_buffer);
        else
            vid_surface_free(demo_back_buffer);
    }
    demo_back_buffer = nullptr;
    back_is_record = false;
    // The slots pointed at surfaces that are now gone.
    for (int i : {PIC_SCREEN, PIC_BACK, PIC_CURSOR, PIC_SPLIT, PIC_SPLIT + 1}) pic_slots[i] = nullptr;
}

void tot_switch() {
    char name[SCENE_NAME_ROOM];
    size_t len = 0;
    bool fits = true;
    uint8_t first = scr_read_u8();
    if (first & 0x80) {
        if (expr_eval_store(nullptr) != KIND_STRING) fits = false;
        len = strnlen(result_string, sizeof result_string);
        if (len > size_t(SCENE_SWITCH_CHARS)) fits = false;
        if (fits) memcpy(name, result_string, len);
    } else {
        for (unsigned k = 0; k < first; ++k) {
            char c = char(scr_read_u8());
            // Characters beyond the limit are still read and counted, so the script position
            // passes the whole operand and the length test below can refuse the name.
            if (len < size_t(SCENE_SWITCH_CHARS)) name[len] = c;
            ++len;
        }
        if (len > size_t(SCENE_SWITCH_CHARS)) fits = false;
    }
    // A refused name changes neither next_script nor leave_flag, so the current scene runs on.
    if (!fits || len == 0) return;
    name[len] = 0;
    for (size_t i = 0; i < len; ++i) name[i] = char(chr_upper(uint8_t(name[i])));
    // Compared after the upper-casing and before ".TOT" is added. The code is taken from variable
    // 58 now, while this script's variables are still in place.
    if (strcmp(name, "INSTALL") == 0) install_code = int16_t(expr_var_get(4 * 58, 2));
    strcpy(name + len, ".TOT");
    // A 2 already set is stronger than a switch and is not lowered to 1.
    if (leave_flag != 2) leave_flag = 1;
    memcpy(next_script, name, sizeof next_script);
}

void tot_call(const char* name, uint8_t flags) {
    if (call_depth >= CALL_DEPTH_MAX) return;
    const size_t len = strnlen(name, SCENE_NAME_ROOM);
    // The 5 bytes are ".TOT" and its terminator.
    if (len + 5 > size_t(SCENE_NAME_ROOM)) return;
    level_save(call_levels[call_depth]);
    // Kept apart from call_depth, because a call made from a function run by tot_return starts
    // with the two unequal.
    const int16_t previous = call_current;
    call_depth = call_current = int16_t(call_depth + 1);
    tot_texts = nullptr;
    tot_texts_size = 0;
    tot_texts_loaded = 0;
    // A null base makes scene_loop load the named script instead of running the caller's again.
    script_base = nullptr;
    script_end = nullptr;
    tot_script_size = 0;
    tot_resources = nullptr;
    if (flags & 1) {
        script_vars = nullptr;
        script_vars_size = 0;
    }
    memcpy(tot_name, name, len);
    strcpy(tot_name + len, ".TOT");
    if (leave_flag) {
        // The scene is being left: the level goes back as it was, so that
        // the caller's script and texts are still freed.
        call_depth = int16_t(call_depth - 1);
        call_current = previous;
        level_load(call_levels[call_depth]);
        return;
    }
    hot_table_push(0);
    tot_run((flags & 2) ? -1 : 0);
    // An ordinary leave ends only the called script; 2 is passed on to the caller.
    if (leave_flag != 2) leave_flag = 0;
    hot_table_pop();
    // The level's own variables must go before level_load puts the caller's pointer in their
    // place.
    if (flags & 1) ram_free(script_vars);
    call_depth = int16_t(call_depth - 1);
    call_current = previous;
    level_load(call_levels[call_depth]);
}

void tot_return(int16_t k, int16_t n) {
    if (int32_t(call_depth) - k < 1) return;
    const int16_t entry_depth = call_depth, entry_current = call_current;
    const int32_t depth_after = call_current == call_depth ? call_depth + 1 : call_depth;
    // k from 0 upwards counts towards the first caller: from level 2, k = 0 gives level 1 and k =
    // 1 gives level 0. A negative k goes the other way, so from level 1 with k = -1 the target is
    // 2, taken only if that level has a record.
    const int32_t target = int32_t(call_current) - k - (k >= 0 ? 1 : 0);
    // Only a level whose record is kept can run.
    if (target < 0 || target >= depth_after) return;
    // The deepest level lives only in the globals, so it is saved before another level is loaded
    // over it. When the two numbers differ, the running level already has its record.
    if (call_current == call_depth) {
        level_save(call_levels[call_depth]);
        call_depth = int16_t(call_depth + 1);
    }
    call_current = int16_t(target);
    level_load(call_levels[call_current]);
    if (!leave_flag) {
        hot_table_push(0);
        tot_run(n);
        if (leave_flag != 2) leave_flag = 0;
        hot_table_pop();
    }
    // The numbers are put back first, then the state of the level that made the request, also when
    // a pending leave kept the function from running.
    call_current = entry_current;
    call_depth = entry_depth;
    level_load(call_levels[entry_current]);
}
