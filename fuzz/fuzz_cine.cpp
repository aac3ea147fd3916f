// Sequence descriptions and the operands behind their load: the input is a
// u16 length, the description (item 30000 of the ".EXT" file) and the
// operands, loaded by operation 0 in a script holding a picture, its
// rectangles, an animation layer, a static layer and a sample; played from
// -1 for at most 24 frames and as its ambient frames, stepped as tracks
// forwards and backwards through the update pass, and freed. A short or
// missing item and bad layers end the run through System_Err, which comes
// back here. Everything the sequence held is given back.
#include "video_harness.h"

#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"
#include "tools/scriptplay/scene_writer.h"
#include "tools/scriptplay/tot_assembler.h"
#include "xop_operands.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string fixed_data() {
    const tools::Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}});
    tools::SceneAnimation a{0, 0, 0, 1, 0, 1, {{tools::AnimPiece{1, 0, 0, 0}}, {tools::AnimPiece{1, 1, 2, -2}}}};
    tools::ScenePiece p;
    p.elements = {{1, 1, 0, 8, 8, 0}};
    return "res pixels 11112222 11112222 11112222 11112222\n" + tools::res_line(rects) + "\n" +
           tools::res_line(tools::write_anim_layer({a})) + "\n" + tools::res_line(tools::write_static_layer({p})) +
           "\nres snd 8000 200\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 2 || len > 6000) return 0;
    fuzz_sp::boot_once();
    size_t d = size_t(data[0] | data[1] << 8);
    if (d > len - 2) d = len - 2;
    // The frame rate as high as it goes: the frames cost no waiting.
    std::vector<uint8_t> desc(data + 2, data + 2 + d);
    if (d >= 2) {
        const size_t rate = 2 + 14 * (size_t((desc[0] + 1) & 0x7F) + size_t((desc[1] + 1) & 0xFF));
        if (rate + 2 <= d) desc[rate] = 0xFF, desc[rate + 1] = 0x7F;
    }
    const std::string src = "name GAME\nheader vars=100 elem=8 version=3\nmain start\n" + fixed_data() + "ext" +
                            fuzz_sp::hex_item(desc.data(), d) + "\nstart:\nblock {\nop FE byte 0 ; word 30000 ;" +
                            fuzz_sp::hex_item(data + 2 + d, len - 2 - d) + "\n}\n";
    tools::TotFiles f;
    std::string error;
    if (!tools::assemble_tot(src, &f, &error)) abort();
    fuzz_sp::write_host("GAME.TOT", f.tot.data(), f.tot.size());
    fuzz_sp::write_host("GAME.EXT", f.ext.data(), f.ext.size());
    fuzz_sp::start_input();
    snd_slots_clear();
    snd_play_table = nullptr;
    cine_slots_clear();
    lay_reset();
    memset(pic_slots, 0, sizeof pic_slots);
    memset(pic_bands, 0, sizeof pic_bands);
    memset(pic_band_height, 0, sizeof pic_band_height);
    scr_rects_held = 0;
    scr_dirty_count = 0;
    pal_current = nullptr;
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        display_mode = 19;
        colour_count = 256;
        pic256_on = 1;
        pal_current = pal_startup_create(19);
        pic_slots[PIC_SCREEN] = vid_surface_create(19, 320, 200, 0);
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        tot_load_scene("game.tot");
        script_vars_size = 400;
        script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
        if (script_base && script_vars) {
            memset(script_vars, 0, script_vars_size);
            fuzz_sp::reset_executor(4000);
            script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
            scr_exec_blocks();
            fuzz_sp::reset_executor(4000);
            scr_frame_period = 0;
            cine_current = cine_slots[0];
            cine_play(-1, 23, 0, 0);
            scr_frame_period = 0;
            expr_var_put(4 * 58, 4, 3);
            for (int k = 0; k < 4; ++k) hot_ambient_step(0);
            expr_var_put(4 * 58, 4, 0);
            fuzz_sp::run_xop({0x82, 0, -1, -1, 0}, xop_cine_control);
            fuzz_sp::run_xop({0x480, 0, -1, -1, 30}, xop_cine_control);
            for (int k = 0; k < 12; ++k) obj_update_all();
            cine_free_all();
            lay_free_all();
            for (int16_t i = 0; i < 20; ++i) pic_slot_free(i);
            for (const Layer& l : lay_static)
                if (l.used) __builtin_trap();
            for (const Layer& l : lay_anim)
                if (l.used) __builtin_trap();
        }
    }
    fuzz_sp::reset_executor(4000);
    cine_slots_clear();
    snd_slots_clear();
    snd_play_table = nullptr;
    script_pos = nullptr;
    script_vars = nullptr;
    script_vars_size = 0;
    script_base = nullptr;
    script_end = nullptr;
    tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
    tot_ext_handle = -1;
    obj_table = nullptr;
    memset(pic_slots, 0, sizeof pic_slots);
    pal_current = nullptr;
    fuzz_sp::end_input();
    return 0;
}
