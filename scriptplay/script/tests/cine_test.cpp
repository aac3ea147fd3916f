// Sequences from our scene writer and assembler: the description's two
// formats, its sounds loaded once and kept when held elsewhere, the
// palette bank, the slots of operations 0 and 2 (a slot loaded again, an
// empty one, one past the slots), missing and short items; the player's
// stop marker, Escape, colour cycle periods on the DAC, and the tracks of
// operation 19 forwards and backwards.
#include "scene_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/input.h"
#include "scriptplay/script/sound.h"

#include "pc/chipset/kbc.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/video/vga.h"

namespace {

using sptest::pixel_at;
using tools::Bytes;
using tools::LayerOperands;
using tools::CineSpec;

// res 0: a picture of four squares; res 1: their rectangles; res 2: an
// animation layer of one animation (one frame of square 0); res 3: a
// static layer of one piece (square 1 at (0, 0)); res 4: a sample.
std::string scene_data() {
    // Each rectangle is left, right, top, bottom with both ends included, so 0 to 3 covers four
    // columns. The four squares then fill the 16 x 4 picture exactly, and square n holds the one
    // colour n + 1.
    const Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}, {8, 11, 0, 3}, {12, 15, 0, 3}});
    tools::SceneAnimation a{0, 0, 0, 0, 0, 0, {{tools::AnimPiece{1, 0, 0, 0}}}};
    tools::ScenePiece p;
    p.elements = {{1, 1, 0, 0, 0, 0}};
    std::string rows = "res pixels";
    for (int y = 0; y < 4; ++y) rows += " 1111222233334444";
    return rows + "\n" + tools::res_line(rects) + "\n" + tools::res_line(tools::write_anim_layer({a})) + "\n" +
           tools::res_line(tools::write_static_layer({p})) + "\nres snd 8000 400\n";
}

// The 2 is the animation layer's res; the inner group names the rectangles (res 1), the picture's
// size (16 x 4) and its data (res 0). These numbers follow the order of the lines in scene_data(),
// so a res inserted there shifts them.
LayerOperands anim_layer() { return {0, false, {}, 2, {{1, 16, 4, 0}}}; }
// Every call names the same res 3, whatever the layer number. Two calls in one load therefore give
// two static layers with one id, which is how the sharing of a loaded layer is tested.
LayerOperands static_layer(int l = 0) { return {l, true, {0xFFFF}, 3, {{1, 16, 4, 0}}}; }

// A test builds a description with write_sequence, passes it to seq() as an item, and gives the
// script code that loads or plays it. The run is over when seq() returns, so the checks read the
// state it left. Sequence slots outlive a seq() call: a test that wants empty slots for its next
// run calls cine_free_all() itself, and some tests depend on the slot still being full.
class CineTest : public sptest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        cine_slots_clear();
        snd_slots_clear();
        // put() does nothing while there is no variable block. Both variables still start at 0
        // then, because go_version() clears the block it allocates.
        put(57, 0);
        put(58, 0);
        scr_frame_period = 0;
    }
    void TearDown() override {
        // The sequences go first, then the sound slots, and only then the fixture underneath, the
        // reverse of the order in SetUp.
        cine_free_all();
        snd_slots_free(1);
        SceneFixture::TearDown();
    }
    static void put(uint32_t n, int32_t v) {
        // Variables are four bytes each, so variable 57 lies at byte 228 of the block.
        if (script_vars) expr_var_put(4 * n, 4, uint32_t(v));
    }
    // The description as item 30000 (and more items), the code.
    bool seq(const std::vector<Bytes>& items, const std::string& code, const char* version = "3") {
        std::string data = scene_data();
        // The items keep the order of the vector, and the loads ask for 30000, the first. An empty
        // vector gives a scene without the item, which the missing item test needs.
        for (const Bytes& b : items) data += tools::ext_line(b) + "\n";
        return go_version(data, code, version);
    }
    bool go_version(const std::string& data, const std::string& code, const char* version) {
        // The previous scene is dropped before the next is loaded, so one test can run several
        // scripts in turn. The sequence and sound slots are not touched here.
        reset();
        tot_free_scene();
        tools::TotFiles f;
        std::string error;
        const std::string src = std::string("name GAME\nheader vars=100 elem=8 version=") + version +
                                "\nmain start\n" + data + "start:\nblock {\n" + code + "\n}\n";
        if (!tools::assemble_tot(src, &f, &error)) {
            ADD_FAILURE() << error << "\n" << src;
            return false;
        }
        file("GAME.TOT", f.tot);
        if (!f.ext.empty()) file("GAME.EXT", f.ext);
        tot_load_scene("game.tot");
        // No script after the load means failure, and nothing is run. A true result says only that
        // the script ran to its end, not that its operations did what was asked.
        if (!script_base) return false;
        // The block is made only if none is there, with the 100 variables of the header line. When
        // one is already there its values stay, so a variable can still hold what an earlier run
        // of the same test put in it.
        if (!script_vars) {
            script_vars_size = 4 * 100;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            memset(script_vars, 0, script_vars_size);
        }
        run();
        return true;
    }
    static std::string load(const std::vector<LayerOperands>& layers, const std::vector<uint16_t>& sounds = {},
                            int slot = -1, bool new_format = true) {
        // The new format's load ends with a picture list and a name list, here one picture and no
        // names; null pointers leave both out for the old format. The assignment after the load is
        // a probe: if the load read too few or too many operand bytes, the interpreter would go on
        // at the wrong place and variable 1 would not become 77.
        static const std::vector<uint16_t> pictures{0};
        static const std::vector<std::string> names;
        return tools::sequence_load(30000, slot, layers, sounds, new_format ? &pictures : nullptr,
                                    new_format ? &names : nullptr) +
               "\nassign v:1 = 77";
    }
};

TEST_F(CineTest, TheStaticByteGivesTheCountAndTheFormat) {
    CineSpec spec;
    spec.statics = 2;
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({static_layer(0), static_layer(1), anim_layer()})));
    // Bit 7 is set over the count less one: 2 layers give 80h + 1 = 81h. FFh has bit 7 set too,
    // yet below it stands for the old format with no static layer, so the format can't be told
    // from that bit alone.
    EXPECT_EQ(tools::write_sequence(spec)[0], 0x81);
    ASSERT_NE(cine_slots[0], nullptr);
    const Sequence& s = *cine_slots[0];
    EXPECT_EQ(s.static_count, 2);
    EXPECT_TRUE(s.new_format);
    EXPECT_EQ(s.static_owned[0], 1) << "loaded now";
    EXPECT_EQ(s.static_owned[1], 0) << "the same id: the loaded layer, not owned";
    EXPECT_EQ(s.static_layers[1], 0);
    EXPECT_EQ(s.anim_count, 1);
    EXPECT_EQ(s.picture_count, 1);
    EXPECT_EQ(var(1), 77) << "every operand read";
    CineSpec old;
    old.new_format = false;
    old.statics = 0;
    EXPECT_EQ(tools::write_sequence(old)[0], 0xFF);
    // Without this the second half could find the first sequence still in slot 0 and check the
    // wrong one.
    cine_free_all();
    ASSERT_TRUE(seq({tools::write_sequence(old)}, load({anim_layer()}, {}, -1, false)));
    ASSERT_NE(cine_slots[0], nullptr);
    EXPECT_EQ(cine_slots[0]->static_count, 0);
    EXPECT_FALSE(cine_slots[0]->new_format);
    EXPECT_EQ(var(1), 77) << "no picture list in the old format";
}

TEST_F(CineTest, OldFormatRecordsAreLonger) {
    CineSpec spec;
    spec.new_format = false;
    spec.stops = {40, 50};
    spec.sounds = {{3, -1, 0, 7, 1}, {9, -1, 0, 8, 1}};
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()}, {}, -1, false)));
    const Sequence& s = *cine_slots[0];
    ASSERT_EQ(s.stop_count, 2);
    // The record sizes in the messages are those of the item. In memory the stop list is packed to
    // 4 bytes a record, so the second marker is at offset 4 whichever format it came from.
    EXPECT_EQ(scr_peek_u16(cine_list(s.stops) + 4), 50) << "28-byte records";
    ASSERT_EQ(s.sound_count, 2);
    // A loaded sound record has its frame at offset 0, its value at 6 and its sample slot at 12;
    // CINE_SOUND is the step from one record to the next. The other tests read the slot at the
    // same offset.
    EXPECT_EQ(scr_peek_u16(cine_list(s.sounds) + CINE_SOUND), 9) << "36-byte records";
    EXPECT_EQ(scr_peek_u16(cine_list(s.sounds) + CINE_SOUND + 6), 8);
    EXPECT_EQ(int16_t(scr_peek_u16(cine_list(s.sounds) + 12)), -1) << "no slot for a stop entry";
    EXPECT_EQ(var(1), 77);
}

TEST_F(CineTest, OneSoundIdLoadsOnceAndASoundHeldElsewhereStays) {
    CineSpec spec;
    spec.sounds = {{2, 1, 0, 0, 1}, {3, 3, 0, 0, 1}, {5, 4, 0, 0, 1}};
    // Kind 3 takes 4 script bytes; the second play entry's word is skipped.
    const std::string code = tools::sequence_load(30000, -1, {anim_layer()}, {4}, nullptr, nullptr) +
                             " ; word 0 ; word 0 ; word 4 ; word 0 ; word 0\nassign v:1 = 77";
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, code));
    const Sequence& s = *cine_slots[0];
    EXPECT_EQ(s.loaded_count, 1) << "loaded once";
    const int16_t a = int16_t(scr_peek_u16(cine_list(s.sounds) + 12));
    // The play entries are records 0 and 2, with the kind 3 entry between them, hence the step of
    // two records.
    const int16_t b = int16_t(scr_peek_u16(cine_list(s.sounds) + 2 * CINE_SOUND + 12));
    // A sound loaded for a sequence takes the highest slot, away from the low numbers such as the
    // 5 that the script picks below.
    EXPECT_EQ(a, SND_SLOTS - 1);
    EXPECT_EQ(b, a) << "shared";
    EXPECT_NE(snd_slots[a].pointer, nullptr);
    EXPECT_EQ(var(1), 77);
    // This scene loads no sequence. The one from the run before is still in slot 0, and freeing it
    // must also release the sample it loaded.
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, "xop 2 0"));
    EXPECT_EQ(snd_slots[a].pointer, nullptr) << "freed with the sequence";
    // Held by slot 5 before: returned with bit 15, kept after the free.
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, "sound load 5 ; 4\n" + code + "\nxop 2 0"));
    EXPECT_NE(snd_slots[5].pointer, nullptr);
    EXPECT_EQ(var(1), 77);
}

TEST_F(CineTest, ThePaletteBankOnlyWithPaletteLoads) {
    CineSpec spec;
    spec.bank[0] = 9;
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()})));
    // The bank holds a 9, but with no palette load to use it, it isn't kept in memory. One palette
    // load, even of all zeros, is enough to keep it.
    EXPECT_EQ(cine_list(cine_slots[0]->bank), nullptr);
    spec.palette_loads = {{1, 0, 0, 0}};
    cine_free_all();
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()})));
    ASSERT_NE(cine_list(cine_slots[0]->bank), nullptr);
    EXPECT_EQ(cine_list(cine_slots[0]->bank)[0], 9);
}

TEST_F(CineTest, SlotsOfLoadAndFree) {
    CineSpec spec;
    const Bytes d = tools::write_sequence(spec);
    ASSERT_TRUE(seq({d}, load({anim_layer()}, {}, 3)));
    Sequence* three = cine_slots[3];
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(cine_slots[0], nullptr);
    // Measured with the scene loaded and one sequence in slot 3. The next run ends in the same
    // state, so the amounts are equal only if the old sequence and its layers were given back.
    const int32_t free_before = ram_total_free_0();
    ASSERT_TRUE(seq({d}, load({anim_layer()}, {}, 3)));
    EXPECT_NE(cine_slots[3], nullptr);
    EXPECT_EQ(ram_total_free_0(), free_before) << "the sequence loaded over was freed";
    // Free of an empty slot frees slot 0.
    ASSERT_TRUE(seq({d}, load({anim_layer()}) + "\nxop 2 5"));
    EXPECT_EQ(cine_slots[0], nullptr);
    EXPECT_NE(cine_slots[3], nullptr);
    // Slot 8: its operands read, nothing kept.
    ASSERT_TRUE(seq({d}, load({anim_layer()}, {}, 8)));
    EXPECT_EQ(var(1), 77);
    for (int k = 0; k < CINE_SLOTS; ++k) {
        if (k != 3) {
            EXPECT_EQ(cine_slots[k], nullptr) << k;
        }
    }
    EXPECT_FALSE(lay_anim[1].used) << "nothing of it left";
}

TEST_F(CineTest, MissingAndShortItemsEndTheRun) {
    CineSpec spec;
    Bytes shorter = tools::write_sequence(spec);
    // One byte short is enough: the length has to be checked against the whole description, not
    // just its start.
    shorter.resize(shorter.size() - 1);
    struct Case {
        const char* label;
        std::vector<Bytes> items;
    } cases[] = {{"missing", {}}, {"short", {shorter}}};
    for (const Case& c : cases) {
        std::string data = scene_data();
        for (const Bytes& b : c.items) data += tools::ext_line(b) + "\n";
        std::error_code ec;
        // The result of seq() is ignored because the run is expected to end inside it, with the
        // sequence error as its exit status.
        int status = exit_status([&] { seq(c.items, load({anim_layer()})); });
        EXPECT_EQ(status, 256 + CINE_ERROR_CODE) << c.label;
    }
}

TEST_F(CineTest, AStopMarkerEndsThePlayAtItsFrame) {
    CineSpec spec;
    spec.rate = 100;
    spec.stops = {40};
    // An entry is frame, animation, x, y and depth. This one at frame 100 keeps the play from
    // finishing by itself, so only the marker at 40 can end it. Other tests use the same entry for
    // the same purpose.
    spec.anim_lists[0] = {{100, 0, 10, 10, 0}};
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()}) + "\nassign v:57 = -1\nxop 1 0"));
    EXPECT_EQ(var(57), 40);
    // cine_frame is the next frame to show, one past the last shown: 41 after the marker at 40,
    // and 6 after frames 0 to 5 below.
    EXPECT_EQ(cine_frame, 41);
    EXPECT_TRUE(cine_private_table) << "stopped: nothing freed";
    ASSERT_NE(pic_slots[PIC_OBJECTS], nullptr);
    // Lists that end: the play finishes, frees its table, 57 = -1.
    CineSpec ends;
    ends.rate = 100;
    // The list's number is the object's number, so this is object 1. Animation -1 hides it, and as
    // the last entry of the lists it also sets the last frame, 5.
    ends.anim_lists[1] = {{0, 0, 10, 10, 0}, {5, -1, 0, 0, 0}};
    cine_free_all();
    ASSERT_TRUE(seq({tools::write_sequence(ends)}, load({anim_layer()}) + "\nassign v:57 = -1\nxop 1 0"));
    EXPECT_EQ(var(57), -1);
    EXPECT_EQ(cine_frame, 6) << "frames 0 to 5";
    EXPECT_FALSE(cine_private_table);
    EXPECT_EQ(pic_slots[PIC_OBJECTS], nullptr);
    EXPECT_EQ(back(10, 10), 0) << "object 1 shown at frames 0 to 4, hidden at 5";
}

TEST_F(CineTest, EscapeEndsAPlayWithTheFlag) {
    CineSpec spec;
    spec.rate = 100;
    spec.anim_lists[0] = {{100, 0, 10, 10, 0}};
    // The make and break scan codes of Escape.
    const uint8_t esc[] = {0x01, 0x81};
    ASSERT_TRUE(pc::kbc_send(esc, 2));
    // The keyboard's interrupt has to take both codes before the script starts, so that the key is
    // already waiting when the play first looks. The play then ends after frame 0 alone.
    pc::sti();
    while (pc::kbc_pending()) pc::idle();
    // The last operand is 1 here and 0 in the other plays: it is the flag that lets Escape end the
    // play.
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()}) + "\nassign v:57 = -1\nxop 1 1"));
    EXPECT_EQ(var(57), -1);
    EXPECT_EQ(cine_frame, 1);
}

TEST_F(CineTest, ARangeOfPeriodThreeRotatesOnFramesZeroThreeSix) {
    colour_count = 256;
    CineSpec spec;
    spec.rate = 100;
    spec.anim_lists[0] = {{100, 0, 10, 10, 0}};
    tools::SeqCycle c{0, 0, {3, 0, 0, 0}, {{1, 2, 3, 4}, {5, 6}, {}, {}}};
    spec.cycles = {c};
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()})));
    struct Case {
        int16_t last;
        int rotations;
    } cases[] = {{5, 2}, {6, 3}, {2, 1}, {0, 1}};
    const uint8_t* standard = pal_standard_rgb;
    for (const Case& k : cases) {
        // cine_play() takes no sequence as an argument; it plays the current one, so a direct call
        // needs this set first.
        cine_current = cine_slots[0];
        // From the standard colours each time.
        memcpy(pc::mem_at(pal_current->rgb), standard, 48);
        cine_play(-1, k.last, 0, 0);
        for (int i = 0; i < 4; ++i) {
            // Each rotation gives a colour the value of the next one in its range, and the last
            // takes the first's. After 2 rotations colour 1 shows standard colour 1 + (0 + 2) % 4
            // = 3, and colour 4 shows 1 + (3 + 2) % 4 = 2.
            const int from = 1 + (i + k.rotations) % 4;
            EXPECT_EQ(pc::vga_state().dac[1 + i][0], standard[3 * from]) << "last " << k.last << " colour " << 1 + i;
            // The two tables are indexed the other way round: the DAC by colour, then component,
            // the shadow by component, then colour. Red is checked in one and blue in the other.
            EXPECT_EQ(dac_shadow[2][1 + i], standard[3 * from + 2]) << "the shadow too";
        }
        EXPECT_EQ(pc::vga_state().dac[5][1], standard[3 * 5 + 1]) << "a range of period 0 never rotates";
    }
}

TEST_F(CineTest, TheCycleWritesItsSixteenDacEntriesAtOnceAfterARetrace) {
    colour_count = 256;
    dac_slow = 0;
    CineSpec spec;
    spec.rate = 100;
    spec.anim_lists[0] = {{100, 0, 10, 10, 0}};
    spec.cycles = {tools::SeqCycle{0, 0, {3, 0, 0, 0}, {{1, 2, 3, 4}, {}, {}, {}}}};
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()})));
    // Kept from before the play, to compare with the palette record's pointer afterwards.
    const pc::FarPtr colours = pal_current->rgb;
    for (uint16_t port : {uint16_t(0x3C8), uint16_t(0x3C9)}) pc::watch_port_writes(port);
    // A retrace just ended: the phase of the frame the writes must keep.
    hw_wait_retrace(19);
    const uint64_t phase = pc::now_ps() % pc::vga_frame_ps();
    // The log starts empty here, so the palette writes made while loading are not counted.
    pc::clear_port_write_log();
    cine_current = cine_slots[0];
    cine_play(-1, 3, 0, 0);
    std::vector<pc::PortWrite> log = pc::port_write_log();
    for (uint16_t port : {uint16_t(0x3C8), uint16_t(0x3C9)}) pc::watch_port_writes(port, false);
    // While cycling, every frame (0 to 3) writes one burst: the index 0
    // and 48 values.
    ASSERT_EQ(log.size(), 4u * 49u);
    for (size_t b = 0; b < 4; ++b) {
        const pc::PortWrite* w = &log[49 * b];
        EXPECT_EQ(w[0].port, 0x3C8);
        EXPECT_EQ(w[0].value, 0);
        for (int i = 1; i < 49; ++i) ASSERT_EQ(w[i].port, 0x3C9) << b << " " << i;
        // Entry 0 is the index write, so the red of colour c is entry 3 * c + 1, which is 4 for
        // colour 1.
        EXPECT_EQ(w[3 * 1 + 1].value, dac_shadow[0][1]) << "colour 1's red";
        EXPECT_LT(w[48].time_ps - w[0].time_ps, pc::vga_frame_ps() / 20) << "one burst, burst " << b;
        // The distance is taken around the frame, since a write slightly before the phase is as
        // near as one slightly after. With a frame of 100 and a phase of 10, a write at 409 gives
        // at = 499 % 100 = 99, and the smaller of 99 and 1 is 1. Adding the frame before taking
        // off the phase keeps the unsigned value from wrapping.
        const uint64_t frame = pc::vga_frame_ps(), at = (w[0].time_ps + frame - phase) % frame;
        EXPECT_LT(std::min(at, frame - at), frame / 20) << "just after a retrace, burst " << b;
    }
    // Stopped while cycling: the palette record uses the player's copy
    // until the scene's sequences go.
    EXPECT_NE(pal_current->rgb.linear(), colours.linear());
    cine_free_all();
    EXPECT_EQ(pal_current->rgb.linear(), colours.linear());
}

// The samples on the timer's output to a converter port, with fades.
class CineSoundTest : public CineTest {
protected:
    void SetUp() override {
        CineTest::SetUp();
        sound_flags = SND_LPT_DAC;
        speed_flag = 1;
        // The samples are put out from the timer's interrupt, and tick_ms() measures the plays, so
        // the tick must be running and interrupts enabled before a test begins.
        tick_start();
        pc::sti();
    }
    void TearDown() override {
        // The sample is stopped while the timer still runs, and before the base class frees the
        // sequences: a sequence owns the sample it loaded, and the interrupt must not go on
        // reading freed memory.
        pcm_stop(0);
        pcm_state = 0;
        tick_stop();
        CineTest::TearDown();
    }
    // The sequence's sound list, its sound the sample of res 5 (8,000 Hz).
    bool sounds(const CineSpec& spec, uint32_t samples) {
        // scene_data() ends with res 4, so this sample becomes res 5, the id given to the load
        // below. At 8,000 Hz, 4,800 samples last 0.6 s and 80 last 10 ms.
        const std::string data = scene_data() + "res snd 8000 " + std::to_string(samples) + "\n" +
                                 tools::ext_line(tools::write_sequence(spec)) + "\n";
        return go_version(data, load({anim_layer()}, {5}), "3");
    }
};

TEST_F(CineSoundTest, APlayGoesOnWhileItsSampleSounds) {
    // The lists end at frame 30 (0.3 s at 100 frames a second); the sample
    // started at frame 0 lasts 0.6 s.
    CineSpec spec;
    spec.rate = 100;
    spec.anim_lists[0] = {{0, 0, 10, 10, 0}, {30, -1, 0, 0, 0}};
    spec.sounds = {{0, 1, 0, 0, 1}};
    struct Case {
        uint32_t samples;
        int16_t frames;  // shown; 0: more than the lists' 31
        uint32_t at_least_ms, below_ms;
    } cases[] = {
        // Ends within three frames (a retrace each) of the sample's end.
        {4800, 0, 600, 650},
        {80, 31, 0, 1000},  // 10 ms of sound: the lists decide
    };
    for (const Case& c : cases) {
        cine_free_all();
        ASSERT_TRUE(sounds(spec, c.samples));
        ASSERT_NE(cine_slots[0], nullptr);
        cine_current = cine_slots[0];
        // Set to something other than -1, so that the -1 checked below can only come from the play
        // having finished.
        put(57, 0);
        const uint32_t t0 = tick_ms();
        cine_play(-1, -1, 0, 0);
        const uint32_t took = tick_ms() - t0;
        EXPECT_EQ(pcm_state, 0) << c.samples;
        EXPECT_EQ(var(57), -1) << c.samples << ": finished";
        EXPECT_GE(took, c.at_least_ms) << c.samples;
        EXPECT_LT(took, c.below_ms) << c.samples;
        if (c.frames) {
            // The lists end at frame 30, which makes 31 frames, 0 to 30. With the long sample the
            // play has to show more, waiting for the sound.
            EXPECT_EQ(cine_frame, c.frames) << c.samples;
        } else {
            EXPECT_GT(cine_frame, 31) << c.samples;
        }
    }
}

TEST_F(CineSoundTest, AnEntryAtTheSamplesOwnRateFadesInOverItsValue) {
    CineSpec spec;
    // The script only loads this sequence and never plays it. It is there to get the sample into a
    // slot, and the cases then call the player's sample routine directly.
    spec.sounds = {{100, 1, 0, 0, 1}};
    ASSERT_TRUE(sounds(spec, 8000));
    const int16_t slot = int16_t(scr_peek_u16(cine_list(cine_slots[0]->sounds) + 12));
    ASSERT_NE(snd_slots[slot].pointer, nullptr);
    struct Case {
        const char* label;
        int16_t rate, value;
        uint16_t plays_at;
        uint8_t fade;
    } cases[] = {
        {"its own rate: -value, a fade-in over 3 tenths", 8000, 3, 8000, DIG_FADE_IN},
        {"another rate: that rate", 11025, 3, 11025, DIG_FADE_NONE},
        {"rate 0: its own, no fade", 0, 3, 8000, DIG_FADE_NONE},
    };
    for (const Case& c : cases) {
        cine_sample_play(snd_slots[slot].pointer, 1, c.rate, c.value);
        EXPECT_EQ(pcm_state, 1) << c.label;
        EXPECT_EQ(pcm_rate, c.plays_at) << c.label;
        // The fade state belongs to the timer's interrupt, so interrupts are held off while it is
        // read. They come back on before the sample is stopped for the next case.
        pc::cli();
        EXPECT_EQ(dig_fade_state(), c.fade) << c.label;
        pc::sti();
        pcm_stop(0);
    }
}

TEST_F(CineTest, TheInputPollShowsOneAmbientFrameEachTime) {
    CineSpec spec;
    spec.stops = {2};
    spec.anim_lists[0] = {{100, 0, 10, 10, 0}};
    // No play is started: variable 57 gives the first ambient frame and 58 the number of frames,
    // and each poll below shows one.
    ASSERT_TRUE(seq({tools::write_sequence(spec)}, load({anim_layer()}) + "\nassign v:57 = 10\nassign v:58 = 3"));
    ASSERT_EQ(cine_current, cine_slots[0]);
    std::string frames;
    for (int k = 0; k < 4; ++k) {
        int16_t x = 0, y = 0, b = 0;
        hot_poll(&x, &y, &b, 0);
        // cine_frame is one past the frame shown. The counter steps before it is used and runs 1,
        // 2, 0, 1, so the base frame 10 comes third and not first.
        frames += std::to_string(cine_frame - 1) + " ";
        EXPECT_EQ(var(57), 10) << "kept";
    }
    EXPECT_EQ(frames, "11 12 10 11 ") << "57 + the counter, back to 0 after 58 - 1 steps";
    put(58, 0);
    const int16_t shown = cine_frame;
    int16_t x = 0, y = 0, b = 0;
    hot_poll(&x, &y, &b, 0);
    EXPECT_EQ(cine_frame, shown) << "variable 58 at 0: no frame";
}

// Stop markers at 10 and 20; object 2 of a table of 3 starts animation 0
// from list 0 at frame 12 and from list 1 at frame 15.
std::string track_scene(const std::string& code) {
    // The two lists start the object at different frames and places, so its position tells which
    // list acted: 30, 40 for list 0 and 50, 60 for list 1.
    CineSpec spec;
    spec.stops = {10, 20};
    spec.anim_lists[0] = {{12, 0, 30, 40, 5}};
    spec.anim_lists[1] = {{15, 0, 50, 60, 5}};
    return tools::ext_line(tools::write_sequence(spec)) + "\n" + std::string("start:\nblock {\n") +
           tools::sequence_load(30000, -1, {anim_layer()}, {}, nullptr, nullptr) + " ; word 0 ; word 0\n" +
           "xop 20 0 0 320 200 3 ; v:60 ; v:70 ; s:30\n"
           "xop 23 2 ; 0 ; 0 ; 0 ; 0 ; 0 ; 6 ; 3 ; 1 ; 1 ; 0 ; 0 ; 0 ; 0\n" + code + "\n}\n";
}

// Works as go_version() does, but with the fixed start of track_scene() before the test's code.
// The script only starts or stops a track; each obj_update_all() afterwards moves it by one frame,
// so the tests count passes to reach a given frame.
class TrackTest : public CineTest {
protected:
    bool track(const std::string& code) {
        reset();
        tot_free_scene();
        tools::TotFiles f;
        std::string error;
        const std::string src = "name GAME\nheader vars=100 elem=8 version=3\nmain start\n" + scene_data() + track_scene(code);
        if (!tools::assemble_tot(src, &f, &error)) {
            ADD_FAILURE() << error << "\n" << src;
            return false;
        }
        file("GAME.TOT", f.tot);
        file("GAME.EXT", f.ext);
        tot_load_scene("game.tot");
        if (!script_vars) {
            script_vars_size = 4 * 100;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            memset(script_vars, 0, script_vars_size);
        }
        run();
        return true;
    }
    // The state of object 2: the table starts at variable 30 and each object takes 32 bytes, so it
    // lies 64 bytes in.
    static uint8_t* st() { return script_vars + 4 * 30 + 64; }
};

TEST_F(TrackTest, ForwardsToTheNextStopMarker) {
    ASSERT_TRUE(track("xop 19 130 ; -1 ; -1 ; -1 ; 10"));
    EXPECT_EQ(var(19), 10);
    EXPECT_EQ(st()[anim::TRACK_MODE], 6) << "its mode kept";
    ASSERT_NE(cine_slots[0], nullptr);
    // The track starts on the marker at 10, which doesn't end it; its end is the next one.
    EXPECT_EQ(cine_slots[0]->tracks[1].end, 20);
    // Three passes show frames 10, 11 and 12. Variable 22 is the frame last shown and 19 the next
    // to show, and 19 becomes -1 once the track is over.
    for (int pass = 0; pass < 3; ++pass) obj_update_all();
    EXPECT_EQ(var(22), 12);
    EXPECT_EQ(var(19), 13);
    EXPECT_EQ(st()[anim::MODE], 1) << "started at frame 12";
    EXPECT_EQ(st()[anim::VISIBILITY], 0);
    EXPECT_EQ(st()[anim::DEPTH], 3) << "a track keeps the depth";
    EXPECT_EQ(var(62), 30);
    EXPECT_EQ(var(72), 40);
    for (int pass = 0; pass < 8; ++pass) obj_update_all();
    EXPECT_EQ(var(22), 20);
    EXPECT_EQ(var(19), -1) << "ended at the marker";
    EXPECT_EQ(st()[anim::MODE], 6) << "the kept mode back";
    obj_update_all();
    EXPECT_EQ(var(22), 20) << "nothing more";
    EXPECT_EQ(var(62), 30) << "list 1 is not the track's: no object there";
}

TEST_F(TrackTest, BackwardsToThePreviousStopMarker) {
    // Mode 7 replaces the 6 of the start code, and each c leaves a field as it is. The mode that
    // comes back at the end is therefore the one the object had when the track began.
    ASSERT_TRUE(track("xop 23 2 ; 0 ; 0 ; c ; c ; c ; 7 ; c ; c ; c ; c ; c ; c ; c\nxop 19 1152 ; 2 ; -1 ; -1 ; 20"));
    const Sequence& s = *cine_slots[0];
    EXPECT_EQ(s.tracks[1].objects[0], CINE_NO_OBJECT);
    EXPECT_EQ(s.tracks[1].objects[1], 2);
    EXPECT_EQ(s.tracks[1].end, 10);
    // A step of -1 held in a byte.
    EXPECT_EQ(s.direction, 255);
    // Six passes show frames 20 down to 15, where list 1 starts the object; five more go from 14
    // to the marker at 10.
    for (int pass = 0; pass < 6; ++pass) obj_update_all();
    EXPECT_EQ(var(22), 15);
    EXPECT_EQ(var(19), 14);
    EXPECT_EQ(st()[anim::MODE], 1);
    EXPECT_EQ(var(62), 50);
    for (int pass = 0; pass < 5; ++pass) obj_update_all();
    EXPECT_EQ(var(22), 10);
    EXPECT_EQ(var(19), -1);
    EXPECT_EQ(st()[anim::MODE], 7);
}

TEST_F(TrackTest, StartMinusOneStopsAndBadSlotsOnlyRead) {
    // The script sets the mode to 2 while the track runs. Stopping with start -1 still gives back
    // the 6 saved at the beginning. The last operation has 8 in its top four bits (32768 = 8 x
    // 4096), a sequence past the slots: its operands are read, as variable 1 shows, and the
    // current sequence stays.
    ASSERT_TRUE(track("xop 19 130 ; -1 ; -1 ; -1 ; 10\nxop 23 2 ; 0 ; 0 ; c ; c ; c ; 2 ; c ; c ; c ; c ; c ; c ; c\n"
                      "xop 19 130 ; -1 ; -1 ; -1 ; -1\n"
                      "xop 19 32768 ; 1 ; 2 ; 3 ; 4\nassign v:1 = 5"));
    EXPECT_EQ(var(19), -1);
    EXPECT_EQ(st()[anim::MODE], 6) << "given back";
    EXPECT_EQ(var(1), 5);
    EXPECT_EQ(cine_current, cine_slots[0]) << "sequence 8: nothing done";
    // 4096 names slot 1, which is a valid slot but empty. Unlike number 8, it does change the
    // current sequence, to none.
    ASSERT_TRUE(track("xop 19 4096 ; 1 ; 2 ; 3 ; 4\nassign v:1 = 6"));
    EXPECT_EQ(var(1), 6);
    EXPECT_EQ(cine_current, nullptr) << "an empty slot leaves no current sequence";
}

}  // namespace
