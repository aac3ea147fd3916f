// The resource volumes: the name key, lookups in the volumes of both maps,
// member reads and seeks, the handle limit, the plain behaviour without
// VOLUME.RMF, the open-file log, interrupt 24h, the near heap, and chunk
// files and streams read inside a volume through the service set.
#include "file_fixture.h"

#include "chunk/chunk.h"
#include "chunk/stream.h"
#include "tools/chunk/stream_writer.h"
#include "pc/io/script.h"

#include <fstream>

namespace {

using namespace v32test;
using tools::Bytes;
using tools::VolumeMember;
using tools::VolumeSpec;

constexpr int8_t kPositions[4] = {0, 1, 2, 3};
// Another order of letters than kPositions, so that a lookup in the added map with the first map's
// positions computes a different key and misses the member.
constexpr int8_t kAddedPositions[4] = {4, 2, 0, 1};

// Each expected key is the four picked letters as bytes, first position highest, plus the sum of
// the name's letters times their XOR. For "abc", in capitals: 41424300h + C6h * 40h = 41427480h.
// The byte 82h counts as -126 in both sum and XOR, whose product is 3E04h.
TEST(VolumeKey, KeysOfNames) {
    struct Case {
        const char* label;
        const char* name;
        int8_t positions[4];
        uint32_t key;
    } cases[] = {
        {"abc", "abc", {0, 1, 2, 3}, 0x41427480u},
        {"upper case the same", "ABC", {0, 1, 2, 3}, 0x41427480u},
        {"positions outside 0..12 read 0", "abc", {-1, 13, 0, 2}, 0x000072C3u},
        {"one letter four times", "A", {0, 0, 0, 0}, 0x414151C2u},
        {"a byte above 7Fh counts negative", "\x82", {0, 1, 2, 3}, 0x82003E04u},
        {"past the end of the name reads 0", "AB", {2, 3, 0, 1}, 0x00004142u + 0x0083u * 0x0003u},
    };
    for (const Case& c : cases) EXPECT_EQ(vol_name_key(c.name, c.positions), c.key) << c.label;
    // Only 13 characters count.
    EXPECT_EQ(vol_name_key("ABCDEFGHIJKLMN", kPositions), vol_name_key("ABCDEFGHIJKLM", kPositions));
    // The four picked letters are the same in both names, so the keys can differ only through the
    // sum and XOR: the 13th letter still takes part.
    EXPECT_NE(vol_name_key("ABCDEFGHIJKL", kPositions), vol_name_key("ABCDEFGHIJKLM", kPositions));
}

TEST(VolumeKey, BaseNames) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"CMP2\\X.DAT", "X.DAT"}, {"cmp1\\s3.sss", "s3.sss"}, {"CmP3\\A\\B", "A\\B"},
        {"DATA\\X.DAT", "DATA\\X.DAT"}, {"CMPX.DAT", "CMPX.DAT"}, {"X.DAT", "X.DAT"},
    };
    for (const Case& c : cases) EXPECT_STREQ(vol_base_name(c.name), c.base) << c.name;
}

// Two volumes in VOLUME.RMF, an added map with its own key positions, a
// plain file beside them and a key that leads to a member of another name.
class Volumes : public FileTest {
protected:
    // The base class must run first: it makes the temporary folder that the volume files are then
    // written into.
    void SetUp() override {
        FileTest::SetUp();
        VolumeSpec a{"V32A.VOL",
                     {{"X.DAT", tools::bytes_of("member x"), {}},
                      {"SHARED.DAT", tools::bytes_of("member shared"), {}},
                      {"BIG.DAT", bytes_n(1000, 3), {}}},
                     {{"GHOST.DAT", "X.DAT"}}};
        VolumeSpec b{"V32B.VOL", {{"B.DAT", tools::bytes_of("in the second volume"), {}}}, {}};
        volumes("GAME", "VOLUME.RMF", kPositions, {a, b});
        // Written to the drive but not yet added: a test that wants these members calls
        // vol_add_map itself.
        volumes("GAME", "CMP1.RMF", kAddedPositions,
                {{"C1.VOL", {{"M.DAT", tools::bytes_of("campaign member"), {}}}, {}}});
        // The text differs from that of the member of the same name, so that the content read
        // tells which of the two was opened.
        put("GAME/SHARED.DAT", "plain shared");
    }
    // Opens the 1,000-byte member and places it at an absolute position. The caller owns the
    // handle and has to close it; when the open fails the seek is skipped and null comes back.
    FileHandle open_big(uint32_t at) {
        FileHandle h = my_fopen("BIG.DAT", "rb");
        EXPECT_NE(h, nullptr);
        if (h) {
            EXPECT_EQ(vol_fseek(h, int32_t(at), 0), 0);
        }
        return h;
    }
};

// Each name is opened, read to its end and closed again, so the cases do not depend on one
// another. The steps after the table do: each vol_add_map starts from the volumes the one before
// it left.
TEST_F(Volumes, NamesFoundAsPlainFilesAndMembers) {
    put("GAME/CMP2/Y.DAT", "plain in the campaign directory");
    struct Case {
        const char* label;
        const char* name;
        const char* content;
    } cases[] = {
        {"a member", "X.DAT", "member x"},
        {"any case", "x.Dat", "member x"},
        {"a plain file beats a member", "SHARED.DAT", "plain shared"},
        {"a campaign name tried plain, then by its base name", "CMP2\\X.DAT", "member x"},
        {"a campaign name found plain", "CMP2\\Y.DAT", "plain in the campaign directory"},
        {"a member of another volume", "B.DAT", "in the second volume"},
        {"a key collision is no find", "GHOST.DAT", "<null>"},
        {"an unknown name", "NONE.DAT", "<null>"},
        {"the added map's member before it is added", "M.DAT", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(open_and_read(c.name), c.content) << c.label;
    EXPECT_EQ(vol_open_count, 0) << "every close counts down";

    // VOLUME.RMF supplies volumes 1 and 2, so the added volume is number 3: the total and the
    // first added number are equal here because this map has one volume.
    vol_add_map("CMP1.RMF");
    EXPECT_EQ(vol_total, 3);
    EXPECT_EQ(vol_added_first, 3);
    EXPECT_EQ(open_and_read("M.DAT"), "campaign member") << "found with the added map's key positions";
    EXPECT_EQ(open_and_read("CMP1\\M.DAT"), "campaign member");
    EXPECT_EQ(open_and_read("X.DAT"), "member x") << "the first map's volumes stay";
    // Another added map replaces the first one's volumes.
    volumes("GAME", "CMP2.RMF", kPositions, {{"C2.VOL", {{"N.DAT", tools::bytes_of("n"), {}}}, {}}});
    // The volume of CMP1.RMF goes before the new one comes in, 3 - 1 + 1, so the total stays 3 and
    // M.DAT can no longer be found.
    vol_add_map("CMP2.RMF");
    EXPECT_EQ(vol_total, 3);
    EXPECT_EQ(open_and_read("M.DAT"), "<null>");
    EXPECT_EQ(open_and_read("N.DAT"), "n");
    // A map that is not there adds nothing.
    vol_add_map("CMP9.RMF");
    // The call with the missing map still dropped the volume added before it, which leaves the two
    // of VOLUME.RMF and takes N.DAT away.
    EXPECT_EQ(vol_total, 2);
    EXPECT_EQ(open_and_read("N.DAT"), "<null>");
}

// A member read hands out whole items and moves the position by just those. With 50 bytes left an
// item of 100 does not fit, so the position stays at 950. From the start, 1000 / 16 gives 62
// items, and the position stops at 992, not at 1000. The request of 16 x 4,096 is 65,536 bytes,
// which would be 0 in 16 bits.
TEST_F(Volumes, ReadsStopAtTheMembersEnd) {
    struct Case {
        const char* label;
        uint32_t at;
        uint16_t size, count;
        uint16_t items;
        uint32_t after;
    } cases[] = {
        {"10 x 100 at 50 before the end", 950, 100, 10, 0, 950},
        {"10 x 5 at 50 before the end", 950, 5, 10, 10, 1000},
        {"4,096 x 16 from the start, the product past 16 bits", 0, 16, 4096, 62, 992},
        {"20 single bytes at 10 before the end", 990, 1, 20, 10, 1000},
        {"at the end", 1000, 1, 1, 0, 1000},
    };
    Bytes big = bytes_n(1000, 3);
    // Takes the largest request of the table, 65,536 bytes, whole.
    static uint8_t buf[65536];
    for (const Case& c : cases) {
        FileHandle h = open_big(c.at);
        EXPECT_EQ(vol_fread(buf, c.size, c.count, h), c.items) << c.label;
        EXPECT_EQ(vol_ftell(h), int32_t(c.after)) << c.label;
        // Compares as many bytes as the position moved; for the two cases that read no item the
        // range is empty.
        EXPECT_TRUE(std::equal(buf, buf + (c.after - c.at), big.begin() + c.at)) << c.label;
        vol_fclose(h);
    }
    // Two bytes remain. With one of them still unread feof must be 0; it is expected non-zero once
    // a read has answered -1.
    FileHandle h = open_big(998);
    EXPECT_EQ(vol_fgetc(h), big[998]);
    EXPECT_EQ(vol_feof(h), 0);
    EXPECT_EQ(vol_fgetc(h), big[999]);
    EXPECT_EQ(vol_fgetc(h), -1);
    EXPECT_NE(vol_feof(h), 0);
    EXPECT_EQ(vol_filelength(h), 1000);
    vol_rewind(h);
    EXPECT_EQ(vol_fgetc(h), big[0]);
    // A member cannot be written: fwrite takes no item and fputc answers -1. setvbuf still reports
    // success, so a caller that sets a buffer needs no special case for members.
    EXPECT_EQ(vol_fwrite(buf, 1, 10, h), 0);
    EXPECT_EQ(vol_fputc('x', h), -1);
    EXPECT_EQ(vol_setvbuf(h, nullptr, 0, 512), 0);
    vol_fclose(h);
}

// With whence 2 the offset counts back from the end, so 1 gives 999, and more than the length
// stops at the start. For whence 0 and 1 a target outside the member, on either side, becomes the
// end: 500 - 600 = -100 gives 1000, as does 950 + 100. The seek answers 0 even when it clamps.
TEST_F(Volumes, SeeksAreClampedToTheMember) {
    struct Case {
        const char* label;
        uint32_t from;
        int32_t offset;
        int whence;
        uint32_t at;
    } cases[] = {
        {"from the end by 0: the end", 10, 0, 2, 1000},
        {"from the end by 1", 10, 1, 2, 999},
        {"from the end by the length: the start", 10, 1000, 2, 0},
        {"from the end by more than the length: the start", 10, 5000, 2, 0},
        {"from the end by a negative offset: beyond, so the end", 10, -5, 2, 1000},
        {"beyond the length: the end", 10, 1500, 0, 1000},
        {"before the start: the end", 10, -1, 0, 1000},
        {"back by one", 500, -1, 1, 499},
        {"back past the start: the end", 500, -600, 1, 1000},
        {"on past the end: the end", 950, 100, 1, 1000},
    };
    for (const Case& c : cases) {
        FileHandle h = open_big(c.from);
        EXPECT_EQ(vol_fseek(h, c.offset, c.whence), 0) << c.label;
        EXPECT_EQ(vol_ftell(h), int32_t(c.at)) << c.label;
        vol_fclose(h);
    }
}

// Odd numbers open a member and even ones the plain file. Both kinds count against the limit once
// a map is in use, and closing any one makes room for the next open.
TEST_F(Volumes, TheEleventhHandleIsRefused) {
    FileHandle h[VOL_HANDLES];
    for (int i = 0; i < VOL_HANDLES; ++i) {
        h[i] = my_fopen(i % 2 ? "X.DAT" : "SHARED.DAT", "rb");
        ASSERT_NE(h[i], nullptr) << i;
    }
    EXPECT_EQ(vol_open_count, VOL_HANDLES);
    EXPECT_EQ(my_fopen("B.DAT", "rb"), nullptr);
    vol_fclose(h[3]);
    EXPECT_EQ(vol_open_count, VOL_HANDLES - 1);
    h[3] = my_fopen("B.DAT", "rb");
    ASSERT_NE(h[3], nullptr);
    EXPECT_EQ(slurp(h[3]), "in the second volume");
    // Reads of two members of one volume in turn keep their own positions.
    char a[3], b[3];
    vol_fread(a, 1, 3, h[1]);
    vol_fread(b, 1, 3, h[5]);
    EXPECT_EQ(std::string(a, 3), "mem");
    EXPECT_EQ(std::string(b, 3), "mem");
    // The read goes on at offset 3 of "member x", although handle 5 has read from the same member
    // in between. It would go wrong if the handles shared one position in the volume file.
    vol_fread(a, 1, 3, h[1]);
    EXPECT_EQ(std::string(a, 3), "ber");
    for (FileHandle x : h) vol_fclose(x);
    EXPECT_EQ(vol_open_count, 0);
}

TEST_F(Volumes, MapFieldsAreChecked) {
    // Twelve volumes listed, ten records: the last two are ignored. Names
    // fill their 13 bytes without a NUL and are cut there.
    std::vector<VolumeSpec> twelve;
    // Each member holds the name of its volume, so the content tells where it was found. With i %
    // 10, volumes 10 and 11 repeat the member names of 0 and 1.
    for (int i = 0; i < 12; ++i) {
        std::string n = "VOL" + std::to_string(i) + ".V";
        twelve.push_back({n, {{"ABCDEFGHIJK" + std::to_string(i % 10) + "Z", tools::bytes_of(n), {}}}, {}});
    }
    vol_shutdown();
    volumes("GAME", "VOLUME.RMF", kPositions, twelve);
    EXPECT_EQ(open_and_read("ABCDEFGHIJK9Z"), "VOL9.V");
    EXPECT_EQ(vol_total, VOL_VOLUMES);
    // This name stands in both VOL0.V and the ignored VOL10.V; the answer has to come from the
    // volume that got a record.
    EXPECT_EQ(open_and_read("ABCDEFGHIJK0Z"), "VOL0.V");
    vol_add_map("CMP1.RMF");
    EXPECT_EQ(vol_total, VOL_VOLUMES) << "no room for the added map";
    EXPECT_EQ(open_and_read("M.DAT"), "<null>");
}

TEST_F(Volumes, ALongVolumeNameIsCutAt13) {
    vol_shutdown();
    std::vector<uint32_t> offsets;
    Bytes vol = tools::volume_file({{"Q.DAT", tools::bytes_of("q"), {}}}, &offsets);
    put("GAME/LONGNAME.VOL", vol);
    // The map is built apart from the volume file, so that the 15 characters listed can differ
    // from the name on the drive. Cut at 13 they read LONGNAME.VOLX, and the open still reaches
    // LONGNAME.VOL, because DOS takes three letters of an extension.
    Bytes map = tools::volume_map(
        kPositions, {{"LONGNAME.VOLXYZ", {{vol_name_key("Q.DAT", kPositions), offsets[0]}}}});
    put("GAME/VOLUME.RMF", map);
    EXPECT_EQ(open_and_read("Q.DAT"), "q");
    // The records of the volumes count from 1.
    EXPECT_STREQ(vol_records[1].name, "LONGNAME.VOLX");
}

// Whether a handle is plain or a member is settled when it is opened. The first handle gets no
// record, and a map that comes later must not change how it is read or closed.
TEST_F(Volumes, AHandleOpenedBeforeTheMapStaysPlain) {
    vol_shutdown();
    fs::remove(root / "GAME/VOLUME.RMF");
    FileHandle before = my_fopen("SHARED.DAT", "rb");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(vol_lookup(before), nullptr);
    // An added map works without a VOLUME.RMF before it.
    vol_add_map("CMP1.RMF");
    FileHandle after = my_fopen("M.DAT", "rb");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(vol_lookup(after), nullptr);
    EXPECT_EQ(slurp(before), "plain shared");
    EXPECT_EQ(slurp(after), "campaign member");
    EXPECT_EQ(vol_fclose(before), 0);
    EXPECT_EQ(vol_fclose(after), 0);
}

TEST_F(Volumes, ChunkFileAndStreamInsideAVolume) {
    Bytes data;
    // Six equal bytes stand between each two bytes that vary, which gives the run-length coding
    // both runs and single bytes to handle.
    for (int i = 0; i < 3000; ++i) data.push_back(uint8_t(i % 7 == 0 ? i : 0x55));
    Bytes stream = tools::encode_stream(CS_RLE, data);
    Bytes file = tools::build_chunk_file(
        {tools::chunk_container("BMP:", {tools::chunk_leaf("PAL:", tools::bytes_of("palette")),
                                         tools::chunk_leaf("VGA:", stream)})});
    vol_shutdown();
    // PAD.DAT is listed ahead of the picture, so that chunk offsets taken from the start of the
    // volume, rather than of the member, would lead into the wrong bytes.
    volumes("GAME", "VOLUME.RMF", kPositions,
            {{"V32A.VOL", {{"PAD.DAT", bytes_n(777, 1), {}}, {"PIC.CHK", file, {}}}, {}}});
    FileHandle h = chunk_open("PIC.CHK");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(vol_lookup(h), nullptr) << "a member, not a plain file";
    // The find leaves the file at the chunk's data, which is where cs_open starts the stream;
    // chunk_length gives it the packed size. The two calls therefore have to follow the find
    // directly.
    uint32_t at = chunk_find(h, "BMP:VGA:", 1);
    ASSERT_NE(at, CHUNK_FAIL);
    int s = cs_open(0, h, "rb", chunk_length(h));
    ASSERT_GE(s, 0);
    EXPECT_EQ(cs_size(s), data.size());
    Bytes got(data.size() + 10);
    EXPECT_EQ(cs_read(s, got.data(), 1000), 1000);
    // Asks for 3,000 bytes with 2,000 left to unpack: the stream stops at its own end and answers
    // what it delivered.
    EXPECT_EQ(cs_read(s, got.data() + 1000, uint32_t(data.size())), int32_t(data.size() - 1000));
    got.resize(data.size());
    EXPECT_EQ(got, data);
    // Goes back from the end of a packed stream. The byte read next shows that unpacking really
    // resumes at offset 100, beyond the position the seek reports.
    EXPECT_EQ(cs_seek(s, 100, 0), 100u);
    uint8_t b = 0;
    EXPECT_EQ(cs_read(s, &b, 1), 1);
    EXPECT_EQ(b, data[100]);
    cs_close(s);
    // PAL: lies before VGA: in the container, so this find has to work backwards from wherever the
    // stream left the file. Closing the stream did not close the file.
    ASSERT_NE(chunk_find(h, "BMP:PAL:", 1), CHUNK_FAIL);
    char pal[8] = {};
    EXPECT_EQ(vol_fread(pal, 1, 7, h), 7);
    EXPECT_STREQ(pal, "palette");
    // chunk_close gives up the handle that chunk_open took, which is why the open count is back at
    // 0 without a vol_fclose.
    EXPECT_EQ(chunk_close(h), 1);
    EXPECT_EQ(vol_open_count, 0);
}

// The counterpart of the member tests: the same calls go straight to the DOS file, and vol_lookup
// finds no record for the handle.
TEST_F(FileTest, WithoutVolumeRmfEveryOperationIsPlain) {
    put("GAME/A.DAT", "0123456789");
    FileHandle h = my_fopen("A.DAT", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vol_lookup(h), nullptr);
    EXPECT_EQ(vol_filelength(h), 10);
    char buf[8] = {};
    EXPECT_EQ(vol_fread(buf, 4, 2, h), 2);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(vol_ftell(h), 8);
    EXPECT_EQ(vol_fseek(h, -1, 0), -1) << "the plain seek refuses what the member seek clamps";
    // On a plain file a negative offset goes back from the end, so -3 of ten bytes is offset 7.
    // For a member the same direction takes a positive offset.
    EXPECT_EQ(vol_fseek(h, -3, 2), 0);
    EXPECT_EQ(vol_fgetc(h), '7');
    // The position is 8, so two of the eight bytes asked for are there; the following fgetc meets
    // the end.
    EXPECT_EQ(vol_fread(buf, 1, 8, h), 2);
    EXPECT_EQ(vol_fgetc(h), -1);
    EXPECT_NE(vol_feof(h), 0);
    vol_rewind(h);
    EXPECT_EQ(vol_fgetc(h), '0');
    EXPECT_EQ(vol_fclose(h), 0);
    EXPECT_EQ(my_fopen("NONE.DAT", "rb"), nullptr);

    FileHandle w = my_fopen("OUT.DAT", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vol_fwrite("abc", 1, 3, w), 3);
    EXPECT_EQ(vol_fputc('d', w), 'd');
    EXPECT_EQ(vol_fclose(w), 0);
    EXPECT_EQ(host("GAME/OUT.DAT"), tools::bytes_of("abcd"));
    // More than ten plain handles: no records stand behind them.
    FileHandle many[12];
    for (auto& m : many) ASSERT_NE(m = my_fopen("A.DAT", "rb"), nullptr);
    for (auto& m : many) vol_fclose(m);
}

// The log is written to the root of the drive, not to C:\GAME. It takes a line for each open
// attempted while it is on, including the one that fails and the one for writing; B.DAT comes
// after the second toggle and leaves none.
TEST_F(Volumes, TheLogNamesEveryOpen) {
    vol_log_toggle();
    open_and_read("X.DAT");
    open_and_read("NONE.DAT");
    FileHandle w = my_fopen("SIM.OUT", "wb");
    vol_fclose(w);
    vol_log_toggle();
    open_and_read("B.DAT");
    EXPECT_EQ(host("PSFILES.LOG"), tools::bytes_of("my_fopen(\"X.DAT\",\"rb\")\r\n"
                                                    "my_fopen(\"NONE.DAT\",\"rb\")\r\n"
                                                    "my_fopen(\"SIM.OUT\",\"wb\")\r\n"));
}

// The vector is taken at the first open and given back by vol_shutdown. Shutting down twice, or
// before anything was opened, must leave the vector as it stands and not restore a stale one.
TEST_F(Volumes, Interrupt24hIsHeldWhileTheLayerIsOpen) {
    pc::FarPtr before = pc::get_vector(0x24);
    vol_shutdown();
    EXPECT_EQ(pc::get_vector(0x24), before) << "nothing to put back before the first open";
    open_and_read("X.DAT");
    EXPECT_NE(pc::get_vector(0x24), before);
    // The two pointers are compared by the slot behind them, which identifies the routine
    // vol_int24.
    EXPECT_EQ(pc::stub_slot(pc::get_vector(0x24)), pc::stub_slot(pc::make_stub(vol_int24)));
    vol_shutdown();
    EXPECT_EQ(pc::get_vector(0x24), before);
    vol_shutdown();
    EXPECT_EQ(pc::get_vector(0x24), before);
}

// A volume that is not there goes to the program's hooks: the prompt
// when one can be shown, else the system error; a program that bound
// neither stops with a machine error.
struct PromptCall {
    int16_t volume;
    char name[16];
};
PromptCall prompt_calls[4];
int prompt_count = 0;

// Plays the user who brings the disk: it records the call and puts the volume file back under its
// name, so that the open finds it afterwards. It has no access to the fixture, so it learns the
// folder from V32_TEST_ROOT.
void bring_back(int16_t volume, const char* name) {
    // The mask keeps the index within the four records; prompt_count itself goes on counting, so
    // the test still sees the number of calls.
    PromptCall& c = prompt_calls[prompt_count++ & 3];
    c.volume = volume;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    fs::path g = fs::path(getenv("V32_TEST_ROOT")) / "GAME";
    fs::rename(g / "AWAY.VOL", g / "V32B.VOL");
}

TEST_F(Volumes, AMissingVolumeGoesToTheProgramsHooks) {
    fs::rename(root / "GAME/V32B.VOL", root / "GAME/AWAY.VOL");
    setenv("V32_TEST_ROOT", root.c_str(), 1);
    // The prompt brings the disk: the volume is back when it returns.
    prompt_count = 0;
    // The prompt needs all three: the hook, a display that is ready and prompts enabled. The table
    // below takes them away one at a time.
    vol_disk_prompt_hook = bring_back;
    vol_display_ready = 1;
    disk_prompts_enabled = 1;
    EXPECT_EQ(open_and_read("B.DAT"), "in the second volume");
    ASSERT_EQ(prompt_count, 1);
    EXPECT_EQ(prompt_calls[0].volume, 2);
    EXPECT_STREQ(prompt_calls[0].name, "V32B.VOL");
    // The layer is shut down before the file is moved away again, so that the next open has to
    // look for the volume afresh.
    vol_shutdown();
    fs::rename(root / "GAME/V32B.VOL", root / "GAME/AWAY.VOL");

    struct Case {
        const char* label;
        bool prompt_hook, display_ready, prompts_enabled, error_hook;
        int status;
        const char* screen;
    } cases[] = {
        {"no prompt hook", false, true, true, true, 7, "vol.c:0 (V32B.VOL)\n"},
        {"the display not ready", true, false, true, true, 7, "vol.c:0 (V32B.VOL)\n"},
        {"the prompts not enabled", true, true, false, true, 7, "vol.c:0 (V32B.VOL)\n"},
        {"nothing bound", false, true, true, false, pc::kStatusMachineError, ""},
    };
    for (const Case& c : cases) {
        // Static, so that the lambda below can read the current case without capturing it.
        static const Case* now;
        now = &c;
        prompt_count = 0;
        clear_screen();
        // These opens end the program, so each runs in a child process. The hooks and flags are
        // set inside it and leave the parent's as they were, while the text screen is shared and
        // can be read back here.
        int status = exit_status([] {
            vol_disk_prompt_hook = now->prompt_hook ? bring_back : nullptr;
            vol_display_ready = now->display_ready;
            disk_prompts_enabled = now->prompts_enabled;
            vol_system_error_hook = nullptr;
            if (now->error_hook)
                vol_system_error_hook = [](const char* path, uint16_t line, const char* text) {
                    pc::dosc::printf("%s:%u (%s)\n", path, unsigned(line), text);
                    pc::Regs r;
                    r.ax = 0x4C07;
                    pc::int86(0x21, r);
                };
            my_fopen("B.DAT", "rb");
        });
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_EQ(screen_text(), c.screen) << c.label;
    }
    unsetenv("V32_TEST_ROOT");
}

// The handler answers DOS in AL: 3 fails the call, 1 repeats it. Inside a retry loop the call has
// to fail so that the loop gets control back; outside one DOS itself keeps trying. Either way both
// flags are raised, so that the layer knows its volume file must be opened again.
TEST_F(FileTest, TheCriticalErrorAnswer) {
    struct Case {
        uint8_t in_retry;
        uint8_t answer;
    } cases[] = {{1, 3}, {0, 1}};
    for (const Case& c : cases) {
        vol_in_retry = c.in_retry;
        vol_disk_error = vol_reopen = 0;
        pc::Regs r;
        r.ah = 0x1A;
        vol_int24(r);
        EXPECT_EQ(r.al, c.answer) << int(c.in_retry);
        EXPECT_EQ(vol_disk_error, 1);
        EXPECT_EQ(vol_reopen, 1);
    }
    vol_in_retry = 0;
}

TEST_F(Volumes, ADiskErrorFailsThePlainAttemptWithoutAPrompt) {
    fs::create_directories(root / "floppy");
    put("floppy/X.DAT", "on the floppy");
    pc::dos::DriveConfig c;
    c.folder = (root / "floppy").string();
    // The drive exists but holds no disk, so that touching it raises the critical error instead of
    // a plain "not found".
    c.present = false;
    std::string error;
    ASSERT_TRUE(pc::dos::mount('A', c, &error)) << error;
    // Selects volume 2 first, so that the later change to volume 1 can be seen.
    EXPECT_EQ(open_and_read("B.DAT"), "in the second volume");
    EXPECT_EQ(vol_current, 2);
    // The plain open fails at once through the critical error, and the
    // name is then found as a member.
    EXPECT_EQ(open_and_read("A:\\X.DAT"), "<null>") << "A:\\X.DAT is no base name";
    EXPECT_EQ(vol_reopen, 1);
    EXPECT_EQ(vol_disk_error, 1);
    // The next open closes the volume file; the next read opens it again.
    EXPECT_EQ(open_and_read("X.DAT"), "member x");
    EXPECT_EQ(vol_reopen, 0);
    EXPECT_EQ(vol_current, 1);
}

TEST_F(FileTest, ADiskTakenOutIsWaitedForOutsideTheRetryLoops) {
    // The volume lies on drive A:, which has no disk until the script puts
    // it back; the critical error answers retry meanwhile.
    std::vector<uint32_t> offsets;
    put("floppy/V.VOL", tools::volume_file({{"X.DAT", tools::bytes_of("from the floppy"), {}}}, &offsets));
    put("GAME/VOLUME.RMF",
        tools::volume_map(kPositions, {{"A:\\V.VOL", {{vol_name_key("X.DAT", kPositions), offsets[0]}}}}));
    pc::dos::DriveConfig c;
    c.folder = (root / "floppy").string();
    // The disk is missing when the volume is first wanted; the script supplies it while DOS
    // repeats the call.
    c.present = false;
    std::string error;
    ASSERT_TRUE(pc::dos::mount('A', c, &error)) << error;
    ASSERT_TRUE(pc::script_start("wait 2s\ndrive A: present\n", "disk", &error)) << error;
    uint64_t t0 = pc::now_ps();
    EXPECT_EQ(open_and_read("X.DAT"), "from the floppy");
    // now_ps counts picoseconds, so 2 x 10^12 are the script's two seconds. A shorter time would
    // mean that the open did not wait for the disk.
    EXPECT_GE(pc::now_ps() - t0, 2'000'000'000'000ull);
    EXPECT_EQ(vol_reopen, 0) << "the volume's selection cleared it";
}

// The products that pass 16 bits must be refused, not shortened: 256 x 256 would wrap to 0 and 300
// x 300 to 24,464, and either would otherwise yield a block smaller than the caller asked for.
TEST_F(FileTest, NearHeap) {
    struct Case {
        const char* label;
        bool calloc;
        uint16_t count, size;
        bool null;
    } cases[] = {
        {"65,535 bytes", false, 1, 65535, true},
        {"nothing becomes one byte", false, 1, 0, false},
        {"calloc of nothing", true, 0, 10, false},
        {"256 x 256 passes 16 bits", true, 256, 256, true},
        {"300 x 300 passes 16 bits", true, 300, 300, true},
        {"10 x 10", true, 10, 10, false},
        {"more than the heap holds", false, 1, 63000, true},
    };
    for (const Case& c : cases) {
        // Dirty memory first, so that the zero fill shows.
        void* d = sys_malloc(200);
        std::memset(d, 0xAA, 200);
        sys_free(d);
        void* p = c.calloc ? sys_calloc(c.count, c.size) : sys_malloc(c.size);
        EXPECT_EQ(p == nullptr, c.null) << c.label;
        if (p && c.calloc) {
            auto* b = static_cast<uint8_t*>(p);
            // Multiplied in 32 bits. For the calloc of nothing it is 0, and the check holds over
            // an empty range.
            uint32_t n = uint32_t(c.count) * c.size;
            EXPECT_TRUE(std::all_of(b, b + n, [](uint8_t x) { return x == 0; })) << c.label;
        }
        // Reached with null as well, for the refused cases: sys_free has to accept it, and the
        // block count at the end must still come out at 0.
        sys_free(p);
    }
    EXPECT_EQ(sys_heap_blocks(), 0);
    // Filled to the limit, no block ends in the stack's 3,100 bytes.
    std::vector<void*> blocks;
    while (void* p = sys_malloc(1000)) blocks.push_back(p);
    ASSERT_FALSE(blocks.empty());
    EXPECT_LE(uint32_t(sys_near_offset(blocks.back())) + 1008u, uint32_t(SYS_HEAP_LIMIT));
    // Together the two bounds put the last block between 2,031 and 1,008 bytes below the limit, so
    // the heap neither runs past it nor gives up early.
    EXPECT_GT(uint32_t(sys_near_offset(blocks.back())) + 2032u, uint32_t(SYS_HEAP_LIMIT));
    // The freed block lies between blocks still in use, so it cannot join a neighbour, and the
    // next request of the same size fits it exactly.
    void* hole = blocks[3];
    sys_free(hole);
    EXPECT_EQ(sys_malloc(1000), hole) << "a freed block is used again";
    // The hole was handed out again at the same address, so its entry in the list is valid and
    // each block is freed once.
    for (void* p : blocks) sys_free(p);
    EXPECT_EQ(sys_heap_blocks(), 0);
    // Far larger than any one of the freed 1,000-byte blocks, so it fits only if they have been
    // merged.
    void* big = sys_malloc(50000);
    EXPECT_NE(big, nullptr) << "freed blocks join again";
    sys_free(big);
}

TEST_F(FileTest, FarMemoryComesFromDos) {
    uint16_t largest = pc::dos::largest_block();
    // The 100 bytes round up to 7 paragraphs of 16, which are 112 bytes.
    void* p = fm_alloc(100, 0, FM_ZERO);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pc::in_image(p, 100));
    // The block starts on a paragraph, so its segment alone addresses it.
    EXPECT_EQ(pc::far_of(p).off, 0);
    // Seven paragraphs and the block's header.
    EXPECT_EQ(pc::dos::largest_block(), largest - 8);
    EXPECT_EQ(fm_largest_block(), uint32_t(largest - 8) * 16u);
    fm_free(p);
    EXPECT_EQ(pc::dos::largest_block(), largest);
}

TEST_F(FileTest, TheDosHandleServices) {
    put("GAME/H.DAT", "handles");
    int fd = sys_open("H.DAT", CW_O_RDONLY);
    // DOS keeps handles 0 to 4 for its standard devices, so the first file of the program cannot
    // get a lower number than 5.
    ASSERT_GE(fd, 5);
    char buf[16] = {};
    // Sixteen bytes are asked for and the file has seven: a short read answers the count it got
    // and is no error.
    EXPECT_EQ(sys_read(fd, buf, 16), 7);
    EXPECT_EQ(sys_lseek(fd, 2, 0), 2);
    EXPECT_EQ(sys_read(fd, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "ndl");
    EXPECT_EQ(sys_close(fd), 0);
    EXPECT_EQ(sys_close(fd), -1);
    EXPECT_EQ(sys_open("NONE.DAT", CW_O_RDONLY), -1);
    // With CW_O_EXCL a create fails on a file that is already there, which protects its contents.
    EXPECT_EQ(sys_open("H.DAT", CW_O_CREAT | CW_O_EXCL | CW_O_WRONLY), -1);
    fd = sys_open_mode("NEW.DAT", CW_O_CREAT | CW_O_WRONLY, 0x180);
    ASSERT_GE(fd, 5);
    EXPECT_EQ(sys_close(fd), 0);
    EXPECT_TRUE(fs::exists(root / "GAME/NEW.DAT"));
    char s[16] = "ab";
    EXPECT_EQ(sys_strcat(s, "cd"), s);
    EXPECT_STREQ(s, "abcd");
    EXPECT_EQ(sys_strchr(s, 'c'), s + 2);
    EXPECT_EQ(sys_strchr(s, 'z'), nullptr);
}

}  // namespace
