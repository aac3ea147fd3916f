// The script player's object update pass in code 19: 20 objects of 16 x
// 16 pixels, each stepping every pass between two places a pixel apart
// (so each pass restores and redraws all of them), beside the video
// layer's blit of their 17 x 16 boxes alone. The summary sets the pass
// against the blits (the aim: 3x or less).
#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"

#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/scene_writer.h"

#include "bench/median_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Sizes the object table, the work arrays and the loops of both benchmarks. With five boxes to a
// row in box_x and box_y, 20 objects make four rows.
constexpr int kObjects = 20;

// Five columns 60 pixels apart and rows 45 apart, both from 8: object 7 is in column 2 of row 1,
// at (128, 53). The last object is at (248, 143), so no box of 17 x 16 meets another or leaves the
// 320 x 200 screen, and both coordinates fit in one byte.
int16_t box_x(int j) { return int16_t(8 + (j % 5) * 60); }
int16_t box_y(int j) { return int16_t(8 + (j / 5) * 45); }

// Moves bytes built on the host into the player's own memory, since the layer refers to its data
// by far pointers. The source may be a temporary, as the copy outlives it; nothing here frees the
// block.
uint8_t* copy_in(const tools::Bytes& b) {
    auto* p = static_cast<uint8_t*>(ram_alloc_or_die(int32_t(b.size())));
    memcpy(p, b.data(), b.size());
    return p;
}

// Both benchmarks call this and the library may enter each of them several times, so the static
// flag keeps the set-up to one run. A failed step aborts, so no measurement starts on a half-built
// machine.
void machine() {
    static bool up = false;
    if (up) return;
    up = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    char tmpl[] = "/tmp/sp_objects_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    if (!tools::write_gdr_files(tmpl)) abort();
    pc::dos::DriveConfig c;
    c.folder = tmpl;
    if (!pc::dos::mount('C', c, &error)) abort();
    // Drives count from 0 for A:, so 2 selects the C: mounted just above.
    pc::dos::select_drive(2);
    pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    ram_reserve = -5000;
    ram_init(1000);
    gdr_set_line_routine();
    vid_clip_on = 1;
    colour_count = 256;
    display_mode = 19;
    vid_set_mode(19);
    split_rows = 0;
    demo_screen_init();
    // One fill per row, the colours running from 16 to 79 and starting again every 64 rows: row 70
    // gets 16 + 6 = 22.
    for (int16_t y = 0; y < 200; ++y) vid_fill_rect(pic_slots[PIC_BACK], 0, y, 319, y, int16_t(16 + (y & 63)));
    // The objects' picture in slot 19: a 16 x 16 square of stripes.
    lay_reset();
    pic_slot_new(19, 19, 16, 16, 1);
    // Each column is one pixel wide with its own colour, 100 to 115. None of these occurs in the
    // background's 16 to 79, so square and background stay distinct.
    for (int16_t x = 0; x < 16; ++x) vid_fill_rect(pic_slots[19], x, 0, x, 15, int16_t(100 + x));
    // Animation layer 0 by hand: one animation of two frames, the square
    // at (0, 0) and at (1, 0).
    tools::SceneAnimation a{0, 0, 0, 0, 0, 0, {{tools::AnimPiece{1, 0, 0, 0}}, {tools::AnimPiece{1, 0, 1, 0}}}};
    Layer& l = lay_anim[0];
    l.used = 1;
    l.pictures = 1;
    l.res_id = 0;
    l.desc = copy_in(tools::write_anim_layer({a}));
    l.desc_room = ram_bytes_after(l.desc);
    l.count = 1;
    l.entries = static_cast<pc::FarPtr*>(ram_alloc_or_die(int32_t(sizeof(pc::FarPtr))));
    // The word at byte 2 of the descriptor is the offset of animation 0 from the descriptor's
    // start; the entry holds it as a far pointer.
    l.entries[0] = pc::far_of(l.desc + scr_peek_u16(l.desc + 2));
    l.rects = static_cast<pc::FarPtr*>(ram_alloc_or_die(int32_t(sizeof(pc::FarPtr)) * LAY_PICTURES));
    uint8_t* rects = copy_in(tools::write_rects({{0, 15, 0, 15}}));
    l.rects[0] = pc::far_of(rects);
    l.rect_room[0] = 8;
    // Ties the layer's picture 0 to the striped square drawn into slot 19 above.
    l.slots[0] = 19;
    // The table: 20 shown objects looping the animation, three depths.
    obj_area_x = obj_area_y = 0;
    obj_area_width = 320;
    obj_area_height = 200;
    obj_count = kObjects;
    obj_table = static_cast<AnimObject*>(ram_alloc_or_die(int32_t(sizeof(AnimObject)) * kObjects));
    obj_work_boxes = static_cast<uint8_t*>(ram_alloc_or_die(4 * kObjects));
    obj_work_order = static_cast<uint8_t*>(ram_alloc_or_die(kObjects));
    // One block for all objects' variables: first 8 bytes each for the position, then 28 each for
    // the state. Object 3 has x at byte 24, y at 28 and its state at 160 + 84 = 244.
    auto* vars = static_cast<uint8_t*>(ram_alloc_or_die(kObjects * (8 + 28)));
    memset(vars, 0, size_t(kObjects * (8 + 28)));
    for (int j = 0; j < kObjects; ++j) {
        AnimObject& ob = obj_table[j];
        ob = AnimObject{};
        uint8_t* x = vars + 8 * j;
        x[0] = uint8_t(box_x(j)), x[1] = uint8_t(box_x(j) >> 8);
        // The low byte is enough, as y is at most 143 and the memset left the high byte zero.
        x[4] = uint8_t(box_y(j));
        ob.x = pc::far_of(x);
        ob.y = pc::far_of(x + 4);
        uint8_t* st = vars + 8 * kObjects + 28 * j;
        st[anim::DEPTH] = uint8_t(j % 3);
        st[anim::QUEUED] = 255;
        ob.state = pc::far_of(st);
        // These equal edges give a width difference of 0, so an object that was never drawn fails
        // the check for 15 at the end of BM_UpdatePass20.
        ob.old_left = ob.old_right = ob.old_top = ob.old_bottom = -1;
    }
    lay_objects_slot(0, 0, 320, 200);
}

void BM_VidBlitBoxes(benchmark::State& state) {
    machine();
    for (auto _ : state) {
        // The corners are inclusive: x to x + 16 is 17 columns, y to y + 15 is 16 rows. The extra
        // column makes a box cover both places of the 16-pixel square.
        for (int j = 0; j < kObjects; ++j)
            vid_blit(pic_slots[PIC_OBJECTS], pic_slots[PIC_BACK], box_x(j), box_y(j), int16_t(box_x(j) + 16),
                     int16_t(box_y(j) + 15), box_x(j), box_y(j), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VidBlitBoxes)->Unit(benchmark::kMicrosecond);

void BM_UpdatePass20(benchmark::State& state) {
    machine();
    // An untimed pass first, so that the timed ones start from objects that already have an old
    // box.
    obj_update_all();
    for (auto _ : state) {
        // Drops the count the pass before left, so every timed pass starts from the same empty
        // list.
        scr_dirty_count = 0;
        obj_update_all();
        benchmark::ClobberMemory();
    }
    // Every object drawn this pass at one of its two places.
    for (int j = 0; j < kObjects; ++j)
        if (obj_table[j].old_right - obj_table[j].old_left != 15) state.SkipWithError("an object not drawn");
}
BENCHMARK(BM_UpdatePass20)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public MedianReporter {
public:
    void summary() const {
        // The medians are looked up by name, so these strings must match the benchmark functions.
        // A blit time of 0 prints a ratio of 0 instead of dividing by it.
        const double blit = ns("BM_VidBlitBoxes"), pass = ns("BM_UpdatePass20");
        printf("\nupdate pass of 20 objects %.0f ns beside vid_blit of their boxes %.0f ns: %.2fx (the aim: 3x or less)\n",
               pass, blit, blit > 0 ? pass / blit : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv; it has to come before the run.
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which is what hands the reporter its timings.
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
