// The fixture of the layer, object and sequence tests: scripts from our
// assembler with their ".EXT" files loaded as the scene on the 320 x 200
// screen of mode 19 (or another mode), with the back buffer, the layers
// reset and everything of them released afterwards.
#pragma once
#include "exec_fixture.h"

#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/scene_writer.h"

#include <cstring>
#include <string>

namespace sptest {

class SceneFixture : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        vid_picture_hook = nullptr;
        vid_palette_hook = nullptr;
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_set_line_routine();
        scroll_x = scroll_y = 0;
        split_rows = split_line = 0;
        mode(19);
        lay_reset();
    }
    void TearDown() override {
        lay_free_all();
        for (int16_t i = 0; i < 20; ++i) pic_slot_free(i);
        demo_screen_free();
        if (demo_back_buffer && demo_back_buffer != &vid_screen) vid_surface_free(demo_back_buffer);
        demo_back_buffer = nullptr;
        ExecFixture::TearDown();
    }
    void mode(int16_t code) {
        display_mode = code;
        vid_set_mode(code);
        pic256_on = code >= 19;
        if (demo_palette) pal_startup_free(demo_palette);
        demo_palette = pal_startup_create(code);
        pal_current = demo_palette;
        memset(pic_slots, 0, sizeof pic_slots);
        demo_screen_init();
        scr_dirty_count = 0;
        scr_clean = 1;
    }
    // The resources (res lines first, then ext lines) and a block of code.
    // The script and its ".EXT" file, loaded as the scene.
    bool go(const std::string& data, const std::string& code, const std::string& header = "vars=100 elem=8") {
        reset();
        tot_free_scene();
        tools::TotFiles f;
        std::string error;
        const std::string src = head(header) + data + "start:\nblock {\n" + code + "\n}\n";
        if (!tools::assemble_tot(src, &f, &error)) {
            ADD_FAILURE() << error << "\n" << src;
            return false;
        }
        file("GAME.TOT", f.tot);
        if (!f.ext.empty()) file("GAME.EXT", f.ext);
        tot_load_scene("game.tot");
        if (!script_base) return false;
        if (!script_vars) {
            script_vars_size = 4 * 100;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            memset(script_vars, 0, script_vars_size);
        }
        run();
        return true;
    }
    static std::string pixels(char c, int w, int h) {
        std::string row(size_t(w), c), s = "res pixels";
        for (int y = 0; y < h; ++y) s += " " + row;
        return s + "\n";
    }
    static void fill_back(uint8_t c) {
        draw_rec.dest = PIC_BACK;
        draw_rec.dest_x = 0;
        draw_rec.dest_y = 0;
        draw_rec.width = 320;
        draw_rec.height = 200;
        draw_rec.back_colour = c;
        draw_op(DRAW_FILL);
    }
    static uint8_t back(int x, int y) { return pixel_at(demo_back_buffer, x, y); }
};

}  // namespace sptest
