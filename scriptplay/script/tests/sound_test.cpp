// The sound slots through assembled scripts: DA from named files, ".EXT"
// items and resources, DB, DD's list, D8 and D9, the scene's release, and
// the checks on slot numbers, names, counts and rates.
#include "scriptplay/base/tests/sound_fixture.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tests/exec_fixture.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/adl_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <algorithm>

namespace sptest {
namespace {

// Runs sound commands from assembled scripts and checks the slot table, the sample records and the
// memory they use. The helper run builds a source text, has load turn it into the current scene
// with a fresh variable block, and executes the main block; call_function later executes one of
// the same scene's functions, with slots and variables as they stand. The slots are a global
// table, so loops over cases empty them with snd_slots_free(1) before the next case. Samples and
// music taken from script resources point into the loaded script, which ties their use to that
// scene.
class SoundSlotTest : public SoundFixture {
protected:
    // The fixture's set-up runs first because SND_MIDI is added to the sound flags already there.
    // The end pause gets a value that the music test must see changed, and snd_end_time starts at
    // 0 so that a test can tell whether a command set it.
    void SetUp() override {
        SoundFixture::SetUp();
        ExecFixture::reset();
        debug_flag = 0;
        sound_flags = uint16_t(sound_flags | SND_MIDI);
        adl_end_pause = 2000;
        scr_flags = 0;
        snd_end_time = 0;
        snd_slots_clear();
    }
    // The order matters: playback stops before the slots are freed, since the players read the
    // slots' data, and the slots go before the scene, since some of them point into the script.
    // The argument 1 frees the music slots too.
    void TearDown() override {
        adl_music_stop(0);
        pcm_stop(0);
        pcm_state = 0;
        snd_slots_free(1);
        tot_free_scene();
        if (script_vars) ram_free(script_vars);
        script_vars = nullptr;
        script_vars_size = 0;
        script_pos = nullptr;
        ExecFixture::reset();
        adl_stop_hook = nullptr;
        adl_reset_hook = nullptr;
        SoundFixture::TearDown();
    }
    // The script (and its ".EXT" file) as the scene, with its variables.
    bool load(const std::string& src) {
        tot_free_scene();
        tools::TotFiles f;
        std::string error;
        if (!tools::assemble_tot(src, &f, &error)) {
            ADD_FAILURE() << error << "\n" << src;
            return false;
        }
        file("GAME.TOT", f.tot);
        if (!f.ext.empty()) file("GAME.EXT", f.ext);
        tot_load_scene("game.tot");
        if (!script_base) return false;
        if (script_vars) ram_free(script_vars);
        // The variable count is read from the assembled file as a little-endian word at bytes 44
        // and 45, at 4 bytes a variable. With vars=120, as script writes it, the block has 480
        // bytes.
        script_vars_size = 4u * uint32_t(f.tot[44] | f.tot[45] << 8);
        script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
        memset(script_vars, 0, script_vars_size);
        return true;
    }
    // The tables (resources, ".EXT" items, function lines) go in front of the main block's label.
    // The version matters for samples: version 3 allows DMA preparation, while version 2 keeps the
    // plain record with its timer divisor.
    static std::string script(const std::string& tables, const std::string& code, const char* version = "3") {
        return std::string("name GAME\nheader vars=120 elem=2 version=") + version + "\nmain start\n" + tables +
               "start:\nblock {\n" + code + "\n}\n";
    }
    bool run(const std::string& tables, const std::string& code, const char* version = "3") {
        if (!load(script(tables, code, version))) return false;
        // The header holds the main block's offset from the script's start as a little-endian
        // word, so it is put together byte by byte and added to script_base.
        script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
        scr_exec_blocks();
        return true;
    }
    static const SampleRecord* record(int n) { return static_cast<const SampleRecord*>(snd_slots[n].pointer); }
    // In a record prepared for DMA, page and divisor together hold a physical address, high word
    // and low word. In a plain record the divisor is the timer divisor and this value means
    // nothing.
    static uint32_t physical(const SampleRecord* r) { return uint32_t(r->page) << 16 | r->dig.divisor; }
    static uint32_t data_linear(const SampleRecord* r) { return pc::FarPtr(r->dig.data_seg, r->dig.data_off).linear(); }
    static int32_t var(uint32_t n) { return int32_t(expr_var_get(4 * n, 4)); }
    // Function n of the scene's script.
    static void call_function(int n) {
        // The function table holds one 16-bit offset per function, hence 2 * n. A scene must be
        // loaded, and its variables are kept, so a test can change memory or slots between the
        // main block and this call.
        const uint32_t at = TOT_FUNCTIONS + 2u * uint32_t(n);
        script_pos = script_base + (script_base[at] | script_base[at + 1] << 8);
        scr_exec_blocks();
    }
    // The exit status of running the script.
    int fatal_run(const std::string& tables, const std::string& code) {
        return exit_status([&] { run(tables, code); });
    }
};

TEST_F(SoundSlotTest, NamedFilesGoIntoTheirSlots) {
    const tools::Bytes song = tools::sample_adl_song();
    file("TUNE.ADL", song);
    file("BEEP.SND", tools::build_snd(3, 8000, tools::Bytes(50, 10)));
    // A negative number asks for music and its absolute value names the slot, so -5 fills slot 5
    // from TUNE.ADL. Positive numbers load samples from .SND files. GONE has no file and shows
    // what a missing sample does.
    ASSERT_TRUE(run("", "sound load -5 ; \"TUNE\"\nsound load 4 ; \"BEEP\"\nsound load 6 ; \"GONE\""));
    ASSERT_NE(snd_slots[5].pointer, nullptr);
    EXPECT_EQ(snd_slots[5].kind, SND_IN_FILE | SND_MUSIC);
    EXPECT_EQ(snd_slots[5].id, -1);
    EXPECT_EQ(memcmp(snd_slots[5].pointer, song.data(), song.size()), 0);
    ASSERT_NE(record(4), nullptr);
    EXPECT_EQ(snd_slots[4].kind, SND_IN_FILE);
    // The unary plus turns the record's field into a plain number, so EXPECT_EQ does not have to
    // bind a reference to the field itself.
    EXPECT_EQ(+record(4)->dig.length, 50u);
    // A missing sample: an empty slot, and the run goes on.
    EXPECT_EQ(snd_slots[6].pointer, nullptr);
    EXPECT_EQ(script_pos, nullptr);
}

TEST_F(SoundSlotTest, AMissingSongIsFatal) {
    // The sign alone makes the difference here: a missing file for a positive slot leaves the slot
    // empty, while a missing song ends the program.
    EXPECT_EQ(fatal_run("", "sound load -2 ; \"NOSONG\""), 255) << "the file layer's fatal error";
}

TEST_F(SoundSlotTest, ExtSamplesArePreparedForDmaOnTheSoundBlaster) {
    ASSERT_TRUE(sound_flags & SND_BLASTER);
    struct Case {
        const char* label;
        const char* version;
        int rate;
        int16_t stored_rate;
        bool dma;
    } cases[] = {
        {"4,000 Hz from a version-3 script: -4,700", "3", 4000, -4700, true},
        {"11,025 Hz: negated", "3", 11025, -11025, true},
        {"a version-2 script keeps the plain record", "2", 4000, 4000, false},
    };
    // The sign of the stored rate marks a prepared record. Rates below the lowest usable one are
    // raised first, so 4,000 becomes -4,700, while 11,025 just changes its sign.
    for (const Case& c : cases) {
        snd_slots_free(1);
        const std::string ext = "ext snd " + std::to_string(c.rate) + " 100\n";
        ASSERT_TRUE(run(ext, "sound load 3 ; 30000", c.version)) << c.label;
        const SampleRecord* r = record(3);
        ASSERT_NE(r, nullptr) << c.label;
        EXPECT_EQ(snd_slots[3].kind, SND_IN_EXT) << c.label;
        EXPECT_EQ(+r->rate, c.stored_rate) << c.label;
        EXPECT_EQ(+r->dig.length, 100u) << c.label;
        const uint8_t* data = pc::mem_at(data_linear(r));
        // The item's first sample as the assembler makes it.
        const uint8_t first = uint8_t((777u * 1103515245u + 12345u) >> 16);
        // Flipping the top bit turns a signed sample into an unsigned one, the form the prepared
        // data has. The comparison with the assembler's first byte also shows that a plain record
        // leaves the data alone.
        if (c.dma) {
            EXPECT_EQ(data[0], first ^ 0x80) << c.label << ": made unsigned";
            // The DMA address must name the very bytes the record's far pointer names. In
            // conventional memory the two are the same number.
            EXPECT_EQ(physical(r), data_linear(r)) << c.label;
        } else {
            EXPECT_EQ(data[0], first) << c.label;
            // 1,193,180 is the PC timer's input clock in Hz. For 4,000 Hz the division gives 298,
            // with the fraction dropped.
            EXPECT_EQ(+r->dig.divisor, uint16_t(1193180 / c.rate)) << c.label;
        }
    }
}

TEST_F(SoundSlotTest, TheStoreTakesASampleOnlyWithMoreThanTenBytesToSpare) {
    struct Case {
        const char* label;
        int32_t store;
        uint8_t kind;
    } cases[] = {
        {"exactly length + 10: conventional memory", 2000 + 10, SND_IN_EXT},
        {"length + 12: the store", 2000 + 12, SND_IN_STORE},
    };
    for (const Case& c : cases) {
        snd_slots_free(1);
        xms_store_shutdown();
        // The store is rebuilt with exactly the size under test, so its largest free piece equals
        // c.store. A sample of 2,000 bytes then meets the limit of 2,010, which is not enough, or
        // 2,012, which is.
        xms_store_init(60, c.store);
        ASSERT_EQ(xms_largest_free(), c.store) << c.label;
        ASSERT_TRUE(run("ext snd 8000 2000\n", "sound load 1 ; 30000")) << c.label;
        const SampleRecord* r = record(1);
        ASSERT_NE(r, nullptr) << c.label;
        EXPECT_EQ(snd_slots[1].kind, c.kind) << c.label;
        if (c.kind == SND_IN_STORE) {
            // For a sample in the store, data_off holds the number of the store's descriptor, not
            // an address. The page word is the high word of the physical address, which is the
            // descriptor's offset plus the first megabyte.
            EXPECT_EQ(+r->page, uint16_t((xms_descriptor(int16_t(r->dig.data_off))->offset + XMS_ONE_MB) >> 16));
            EXPECT_EQ(xms_blocks, 1);
            // Taken while the slot still holds its record. The second run loads the slot again and
            // then frees it, so the count must end exactly one lower.
            const int16_t blocks = ram_counts[0];
            // DB gives the piece back and frees the record.
            ASSERT_TRUE(run("ext snd 8000 2000\n", "sound load 1 ; 30000\nsound free 1"));
            EXPECT_EQ(xms_blocks, 0) << c.label;
            EXPECT_EQ(xms_largest_free(), c.store) << c.label;
            EXPECT_EQ(ram_counts[0], blocks - 1) << c.label << ": the record";
            EXPECT_EQ(snd_slots[1].pointer, nullptr);
        }
    }
    xms_store_shutdown();
}

TEST_F(SoundSlotTest, ResourcesAndTheirLengths) {
    // Without DMA preparation (a version-2 script): the plain record.
    struct Case {
        const char* label;
        std::string tables;
        const char* id;
        uint8_t kind;
        bool loaded;
        uint32_t length;
        uint16_t divisor;
    } cases[] = {
        {"more than 65,535 samples keep all three bytes", "res snd 8000 70000\n", "0", SND_IN_SCRIPT, true, 70000, 149},
        {"a count past the item is cut to it", "ext snd 8000 10 5000\n", "30000", SND_IN_EXT, true, 10, 149},
        {"a count past the resource is cut to the script", "res snd 8000 10 5000\nres fill 0 30\n", "0",
         SND_IN_SCRIPT, true, 40, 149},
        {"11,025 Hz", "res snd 11025 10\n", "0", SND_IN_SCRIPT, true, 10, 108},
        {"a rate of 0 leaves the slot empty", "res snd 0 10\n", "0", SND_IN_SCRIPT, false, 0, 0},
        {"and so for an item", "ext snd 0 10\n", "30000", SND_IN_EXT, false, 0, 0},
    };
    // The lengths show where a count is cut. An ".EXT" count of 5,000 stops at the item's 10
    // samples, but a resource's count stops at the end of the script, so the 30 filler bytes
    // behind it count too: 10 + 30 = 40. The divisors are 1,193,180 / 8,000 = 149 and 1,193,180 /
    // 11,025 = 108.
    for (const Case& c : cases) {
        snd_slots_free(1);
        const int16_t blocks = ram_counts[0];
        ASSERT_TRUE(run(c.tables, std::string("sound load 2 ; ") + c.id, "2")) << c.label;
        ASSERT_EQ(record(2) != nullptr, c.loaded) << c.label;
        if (!c.loaded) {
            // A rate of 0 has no divisor, so the load must stop before it divides, and must give
            // back whatever it had allocated by then.
            EXPECT_EQ(ram_counts[0], blocks) << c.label << ": nothing kept";
            continue;
        }
        EXPECT_EQ(snd_slots[2].kind, c.kind) << c.label;
        EXPECT_EQ(+record(2)->dig.length, c.length) << c.label;
        EXPECT_EQ(+record(2)->dig.divisor, c.divisor) << c.label;
        if (c.kind == SND_IN_SCRIPT) {
            // The samples of a script resource are not copied. The record points straight at them,
            // behind the 6 bytes at the head of the resource.
            EXPECT_EQ(data_linear(record(2)), pc::far_of(tot_res_find(0)).linear() + 6) << c.label;
        }
    }
}

TEST_F(SoundSlotTest, Id8000hIsAScriptResourceBySignedCompare) {
    ASSERT_TRUE(run("ext snd 8000 10\n", "sound load 2 ; 32768\nsound load 3 ; 30000"));
    // As a signed word 8000h is -32,768, which is below 30,000, so it counts as a resource
    // although its unsigned value is above the first item's id. The slot's kind is set even though
    // no resource is found and the pointer stays null.
    EXPECT_EQ(snd_slots[2].kind, SND_IN_SCRIPT);
    EXPECT_EQ(snd_slots[2].pointer, nullptr) << "no resource has a negative id";
    EXPECT_EQ(snd_slots[3].kind, SND_IN_EXT);
}

TEST_F(SoundSlotTest, TheLoadByIdFindsItsSlotOrTheHighestEmptyOne) {
    // The ids the loader reads, behind a marker.
    ASSERT_TRUE(run("res snd 8000 10\nres snd 8000 10\nres snd 8000 10\nbytes hex AB CD EF 01 00 02 00 05 00\n",
                    "sound load 7 ; 1\nsound load 59 ; 0"));
    const uint8_t marker[3] = {0xAB, 0xCD, 0xEF};
    // The test needs the address of the id words inside the loaded script, so it searches for the
    // three marker bytes in front of them. The words behind the marker are 1, 2 and 5, one for
    // each call below.
    uint8_t* at = std::search(script_base, script_base + tot_script_size, marker, marker + 3);
    ASSERT_NE(at, script_base + tot_script_size);
    const int16_t blocks = ram_counts[0];
    script_pos = at + 3;
    // The top bit says that the id was loaded already and the low bits give its slot, so 8007h
    // means slot 7. The call reads one 2-byte id, which takes the script position from at + 3 to
    // at + 5.
    EXPECT_EQ(uint16_t(op_sound_load(1)), 0x8007) << "slot 7 holds id 1";
    EXPECT_EQ(ram_counts[0], blocks) << "nothing loaded";
    EXPECT_EQ(script_pos, at + 5);
    // Slot 59 holds id 0 from the script above, so the search from the top finds 58 first.
    EXPECT_EQ(op_sound_load(1), 58) << "a new id: the highest empty slot";
    EXPECT_NE(record(58), nullptr);
    EXPECT_EQ(snd_slots[58].id, 2);
    // With every slot taken, no slot: -1, and nothing else changes.
    for (SndSlot& s : snd_slots)
        if (!s.pointer) s = SndSlot{record(58) ? ram_alloc(16) : nullptr, 100, SND_IN_SCRIPT};
    // The filler slots carry id 100, so id 5 matches none of them and no slot is empty. The id
    // word is consumed all the same, which leaves the position at at + 9; otherwise the script
    // would go on in the middle of its operands.
    EXPECT_EQ(op_sound_load(1), -1);
    EXPECT_EQ(script_pos, at + 9);
}

TEST_F(SoundSlotTest, FreeingSlots) {
    struct Case {
        const char* label;
        const char* code;
        int slot;
        int freed_blocks;
    } cases[] = {
        {"an empty slot: nothing", "sound free 9", 9, 0},
        {"a music resource in the script: only the slot", "sound free 3", 3, 0},
        {"an .EXT sample: the item and the record", "sound free 4", 4, 2},
        {"a resource sample: the record", "sound free 5", 5, 1},
        {"slot 60 is ignored", "sound free 60", 60, 0},
        {"slot -2 is ignored", "sound free -2", -2, 0},
    };
    // Each command in a function of its own, run after the loads.
    std::string functions;
    int k = 1;
    for (const Case& c : cases) {
        // Gives each case a function with its own number and label, f1 for the first case and so
        // on. The main block loads the slots once, and the loop below calls the functions in the
        // same order.
        functions += "function " + std::to_string(k) + " f" + std::to_string(k) + "\nf" + std::to_string(k) +
                     ":\nblock {\n" + c.code + "\n}\n";
        ++k;
    }
    ASSERT_TRUE(run("res snd 8000 10\nres hex 00 00 FF\next snd 8000 10\n" + functions,
                    "sound load -3 ; 1\nsound load 4 ; 30000\nsound load 5 ; 0"));
    ASSERT_NE(snd_slots[3].pointer, nullptr);
    EXPECT_EQ(snd_slots[3].kind, SND_IN_SCRIPT | SND_MUSIC);
    EXPECT_EQ(snd_slots[3].pointer, tot_res_find(1));
    // Byte 2 of resource 1, kept for the last check. Slot 3 points at the resource itself, so
    // freeing it must not treat that pointer as a memory block.
    const uint8_t song_head = tot_res_find(1)[2];
    k = 1;
    for (const Case& c : cases) {
        const int16_t blocks = ram_counts[0];
        call_function(k++);
        // An ".EXT" sample gives back two blocks, the item read from the file and its record. A
        // sample from a resource gives back one, because its data belongs to the script.
        EXPECT_EQ(blocks - ram_counts[0], c.freed_blocks) << c.label;
        if (c.slot >= 0 && c.slot < 60) {
            EXPECT_EQ(snd_slots[c.slot].pointer, nullptr) << c.label;
        }
    }
    EXPECT_EQ(tot_res_find(1)[2], song_head) << "the script's resource untouched";
}

TEST_F(SoundSlotTest, TheReserveOfTheFlagsWordDropsLargeItems) {
    // 0A00h asks for 2 x 5 thousand bytes left free after the item. Blocks
    // are even: 9,998 is the largest that is short of 10,000.
    struct Case {
        const char* label;
        int32_t left;
        bool kept;
    } cases[] = {{"9,998 left: dropped", 9998, false}, {"10,000 left: kept", 10000, true}};
    for (const Case& c : cases) {
        snd_slots_free(1);
        // The load sits in a function, so the main block can set the flags word first and the
        // fillers can shape the free memory in between. Version 2 leaves the sample without DMA
        // preparation, which keeps the sizes predictable.
        ASSERT_TRUE(run("ext snd 8000 3000\nfunction 1 later\nlater:\nblock {\nsound load 1 ; 30000\n}\n",
                        "xop 10 2560", "2"));
        EXPECT_EQ(scr_flags, 0x0A00);
        // Fillers that leave the wanted room after the item's 3,006 bytes
        // and their header.
        std::vector<void*> fillers;
        while (ram_largest_free_0() - 3010 - c.left > 400000) fillers.push_back(ram_alloc(400000));
        // 3,010 is the item's 3,006 bytes plus a 4-byte block header, and the last 4 are this
        // filler's own header. Afterwards the largest free piece is 3,010 + c.left, so loading the
        // item leaves exactly c.left.
        fillers.push_back(ram_alloc(ram_largest_free_0() - 3010 - c.left - 4));
        call_function(1);
        EXPECT_EQ(snd_slots[1].pointer != nullptr, c.kept) << c.label;
        // The record comes after the check: 16 bytes and a header.
        if (c.kept) {
            // The record takes 16 + 4 = 20 bytes more, so 10,000 becomes 9,980. That is below the
            // reserve and still accepted, because the check has been made by then.
            EXPECT_EQ(ram_largest_free_0(), c.left - 20) << c.label;
        }
        snd_slots_free(1);
        for (void* f : fillers) ram_free(f);
    }
}

TEST_F(SoundSlotTest, MusicSlotsOutliveTheScene) {
    file("TUNE.ADL", tools::sample_adl_song());
    ASSERT_TRUE(run("res snd 8000 10\n", "sound load -1 ; \"TUNE\"\nsound load 2 ; 0"));
    ASSERT_NE(snd_slots[1].pointer, nullptr);
    ASSERT_NE(snd_slots[2].pointer, nullptr);
    // With 0 the samples go and the music stays, so a song can play on into the next scene. With 1
    // the music goes as well.
    snd_slots_free(0);
    EXPECT_NE(snd_slots[1].pointer, nullptr);
    EXPECT_EQ(snd_slots[2].pointer, nullptr);
    snd_slots_free(1);
    EXPECT_EQ(snd_slots[1].pointer, nullptr);
}

TEST_F(SoundSlotTest, TheListReadsFiftyVariablesAndEndsAtABadEntry) {
    struct Case {
        const char* label;
        uint16_t bad_index;  // put at entry 3; 0: none
        int entries;         // before the end entry
    } cases[] = {
        {"25 good entries: the 26th ends", 0, 25},
        {"slot 60 ends the list", 60, 3},
        {"an empty slot ends the list", 9, 3},
    };
    for (const Case& c : cases) {
        snd_slots_free(1);
        std::string code;
        for (int i = 0; i < 25; ++i) {
            // Entries are pairs of variables, a slot and a second value of 1, from variables 10
            // and 11 up to 58 and 59. The slots alternate between 1 and 2, and a bad slot at entry
            // 3 leaves entries 0 to 2 in front of the end.
            const int index = i == 3 && c.bad_index ? c.bad_index : 1 + i % 2;
            code += "assign v:" + std::to_string(10 + 2 * i) + " = " + std::to_string(index) + "\n";
            code += "assign v:" + std::to_string(11 + 2 * i) + " = 1\n";
        }
        // The word after the fifty is never read.
        code += "assign v:60 = 2\nassign v:61 = 1\n";
        code += "sound load 1 ; 0\nsound load 2 ; 0\nsound list v:10 ; 0\n";
        ASSERT_TRUE(run("res snd 8000 4\n", code)) << c.label;
        ASSERT_NE(snd_play_table, nullptr);
        // The play table starts with one 4-byte far pointer for each of the 60 slots, so the list
        // begins at 4 * 60 = 240. List entries are 4 bytes as well, and FFFFh in the second word
        // marks the end.
        const uint8_t* list = snd_play_table + 240;
        int n = 0;
        while (n < 30 && pc::peekw(pc::far_of(list + 4 * n) + 2) != 0xFFFF) ++n;
        EXPECT_EQ(n, c.entries) << c.label;
        EXPECT_EQ(pc::peekw(pc::far_of(list)), 1) << c.label;
        EXPECT_EQ(pc::peekd(pc::far_of(snd_play_table + 4)), pc::far_of(snd_slots[1].pointer).dword()) << c.label;
        // The sample must have stopped before the next case frees the slots, because playback
        // still reads its data.
        pcm_stop(0);
        wait_idle();
    }
}

TEST_F(SoundSlotTest, D8TimesTheStopOfACountedSample) {
    ASSERT_TRUE(run("res snd 11025 11025\n", "sound load 2 ; 0"));
    // The clock is read before and after the run, because assembling and loading take time as
    // well. The end time must lie between the two readings plus the sample's own time.
    const uint32_t t0 = tick_ms();
    ASSERT_TRUE(run("res snd 11025 11025\n", "sound load 2 ; 0\nsound play 2 ; -2 ; 0"));
    const uint32_t t1 = tick_ms();
    // The expected stop values follow 47,000 / rate in whole numbers: 47,000 / 11,025 gives 4
    // here, and 47,000 / 4,700 gives 10 for the prepared sample below.
    EXPECT_EQ(snd_stop_value, 4);
    // 11,025 samples at 11,025 Hz last 1,000 ms, and a count of -2 sets the end one and a half
    // lengths ahead, at 1,500 ms.
    EXPECT_GE(snd_end_time, t0 + 1500);
    EXPECT_LE(snd_end_time, t1 + 1500);
    EXPECT_EQ(pcm_state, 1) << "the sample plays";
    pcm_stop(0);
    wait_idle();
    // A DMA-prepared sample: its negated rate taken as 4,700.
    snd_slots_free(1);
    const uint32_t t2 = tick_ms();
    ASSERT_TRUE(run("ext snd 4000 9400\n", "sound load 3 ; 30000\nsound play 3 ; -1 ; 0"));
    const uint32_t t3 = tick_ms();
    EXPECT_EQ(+record(3)->rate, -4700);
    EXPECT_EQ(snd_stop_value, 4700 * 10 / 4700);
    // 9,400 samples at 4,700 Hz last 2,000 ms, and a count of -1 sets the end at half of that. At
    // the 4,000 Hz of the source they would last 2,350 ms and the end would come at 1,175, so this
    // also shows which rate is used.
    EXPECT_GE(snd_end_time, t2 + 1000);
    EXPECT_LE(snd_end_time, t3 + 1000);
}

TEST_F(SoundSlotTest, D8DoesNothingWhereItCannotTimeOrPlay) {
    struct Case {
        const char* label;
        uint16_t flags;
        const char* code;
    } cases[] = {
        {"a negative count on the speaker alone", SND_SPEAKER, "sound play 2 ; -1 ; 0"},
        {"slot 60", SND_BLASTER, "sound play 60 ; 1 ; 0"},
        {"an empty slot", SND_BLASTER, "sound play 7 ; 1 ; 0"},
        {"no rate at all", SND_BLASTER, "sound play 8 ; -1 ; 0"},
    };
    for (const Case& c : cases) {
        snd_slots_free(1);
        sound_flags = SND_BLASTER;
        ASSERT_TRUE(run("res snd 8000 100\n", "sound load 2 ; 0")) << c.label;
        // A record with no rate, as no loader makes one.
        auto* r = static_cast<SampleRecord*>(ram_alloc(sizeof(SampleRecord)));
        *r = *record(2);
        r->rate = 0;
        // The record is a block of its own, as the loaders make them, so snd_slots_free can
        // release it with the others. A negative count needs the rate to work out the time, and
        // here there is none to divide by.
        snd_slots[8] = SndSlot{r, 50, SND_IN_SCRIPT};
        sound_flags = c.flags;
        snd_end_time = 0;
        ASSERT_TRUE(run("res snd 8000 100\n", std::string("sound load 2 ; 0\n") + c.code)) << c.label;
        EXPECT_EQ(pcm_state, 0) << c.label;
        EXPECT_EQ(snd_end_time, 0u) << c.label;
        // Puts back the devices the fixture found, with SND_MIDI added as in SetUp, since the case
        // may have left just the speaker or the Sound Blaster.
        sound_flags = uint16_t(sound_found & 0x1F) | SND_MIDI;
    }
}

TEST_F(SoundSlotTest, MusicPlaysWithItsPauseAndFadeAndD9StopsIt) {
    file("TUNE.ADL", tools::sample_adl_song());
    ASSERT_TRUE(run("", "sound load -1 ; \"TUNE\"\nsound play 1 ; 2 ; 3066"));
    EXPECT_EQ(music_state, 2);
    // The last operand, 3066, carries two times. Its thousands give the end pause, 3 * 1,000 =
    // 3,000, and the remaining 66 give a fade of 66,000 ticks. The pause was 2,000 before.
    EXPECT_EQ(adl_end_pause, 3000);
    EXPECT_EQ(adl_master_volume, 90);
    // The fade's 66,000 ticks are kept in 16 bits: 464.
    const uint32_t t0 = tick_ms();
    pc::sti();
    while (tick_ms() - t0 < 400) pc::idle();
    // 66,000 - 65,536 = 464, so the volume must still be rising at 400 ms and be at its full 256
    // by 470. With all 66,000 ticks kept, it would hardly have moved from 90 by then.
    EXPECT_LT(adl_master_volume, 256);
    while (tick_ms() - t0 < 470) pc::idle();
    EXPECT_EQ(adl_master_volume, 256);
    ASSERT_TRUE(run("", "sound stop -1"));
    EXPECT_EQ(music_state, 0) << "stopped with 0: at once";
    EXPECT_EQ(snd_end_time, 0u);
}

TEST_F(SoundSlotTest, OutOfRangeSlotsAndLongNamesAreHandled) {
    file("ABCDEFGH.SND", tools::build_snd(3, 8000, tools::Bytes(20, 1)));
    // The name field has a fixed size, and it must be passed over even when the slot number is
    // refused or the name is cut. Otherwise the interpreter would take the rest of the name for
    // commands, and the assignments after the loads would not run as written.
    ASSERT_TRUE(run("", "sound load 60 ; \"ABCDEFGH\"\nassign v:1 = 5\nsound load 2 ; \"ABCDEFGHI\"\nassign v:2 = 6"));
    EXPECT_EQ(var(1), 5) << "the name of slot 60 skipped";
    EXPECT_EQ(var(2), 6) << "all nine bytes of the field skipped";
    for (int i = 0; i < 60; ++i)
        if (i != 2) {
            EXPECT_EQ(snd_slots[i].pointer, nullptr) << i;
        }
    // ABCDEFGHI is cut to its first eight characters, which is the name of the file written above.
    // The 20 samples confirm that this file was the one loaded.
    ASSERT_NE(record(2), nullptr) << "eight characters of the name";
    EXPECT_EQ(+record(2)->dig.length, 20u);
}

}  // namespace
}  // namespace sptest
