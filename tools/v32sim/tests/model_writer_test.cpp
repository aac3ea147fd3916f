// The MODEL.DAT writer: our aircraft's words at their offsets, fields set
// by name, and mkmodel writing what the function writes.
#include "tools/v32sim/model_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

int16_t s16(const Bytes& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }
// The low half goes through uint16_t to drop its sign. 100000 is 0x000186A0, and its low word
// 0x86A0 is negative as int16_t: extended with its sign it would turn the high half into 0xFFFF.
int32_t s32(const Bytes& b, size_t at) { return int32_t(uint16_t(s16(b, at)) | uint32_t(uint16_t(s16(b, at + 2))) << 16); }

TEST(ModelWriter, TheBlockThenGravityAndTheDistanceScale) {
    const tools::ModelValues m = tools::our_model();
    const Bytes b = tools::model_file(m);
    // The last word starts at 116, so the file ends at 118. Gravity and the distance scale are the
    // final 4 bytes, after a block of 114.
    ASSERT_EQ(b.size(), 118u);
    // A sample of the fields, spread over the block so that one field added or dropped in the
    // middle shifts the later ones and fails here.
    struct Word {
        size_t at;
        int16_t value;
    } words[] = {
        {2, m.params.stall_alpha},     {4, m.params.lift_coeff},      {12, m.params.max_thrust},
        {16, m.params.drag_y},         {22, m.params.roll_accel_out}, {30, m.params.roll_rate_max},
        {56, m.params.gear_height},    {58, m.params.rest_pitch},     {64, m.params.land_sink_max},
        {74, m.params.rotation_speed}, {84, m.params.overspeed},      {96, m.params.bank_yaw_right},
        {108, m.params.snap_threshold}, {114, m.gravity},             {116, m.distance_scale},
    };
    for (const Word& w : words) EXPECT_EQ(s16(b, w.at), w.value) << "offset " << w.at;
    // The ceiling takes 4 bytes, 88 to 91. The unary plus makes a temporary, so the macro binds
    // its reference to that and not to the field.
    EXPECT_EQ(s32(b, 88), +m.params.ceiling);
    // The table compared these two words with the model's own values. The plain numbers here also
    // pin what our_model() returns.
    EXPECT_EQ(s16(b, 114), 64);
    EXPECT_EQ(s16(b, 116), 85);
    // What the simulator writes itself is left 0: the top speed.
    EXPECT_EQ(s16(b, 94), 0);
    // The stall model must be on: the working copy forces it anyway.
    EXPECT_EQ(s16(b, 50), 1);
}

TEST(ModelWriter, FieldsSetByName) {
    // Rows with ok false must be refused, and their offset is not used. 32767 is the largest value
    // a 16-bit field takes, so 32768 fails on the same kind of field.
    struct Case {
        const char* name;
        int32_t value;
        size_t at;
        bool ok;
    } cases[] = {
        {"drag_y", 50, 16, true},
        {"land_sink_max", -3, 64, true},
        {"bank_push", 32767, 110, true},
        {"gravity", 10, 114, true},
        {"distance_scale", 1024, 116, true},
        {"drag_y", 32768, 16, false},
        {"no_such_field", 1, 0, false},
        {"", 1, 0, false},
    };
    const Bytes before = tools::model_file(tools::our_model());
    for (const Case& c : cases) {
        // A fresh model for each row, so that a value set by one row cannot show up in the next.
        tools::ModelValues m = tools::our_model();
        EXPECT_EQ(tools::model_set(&m, c.name, c.value), c.ok) << c.name;
        Bytes b = tools::model_file(m);
        if (!c.ok) {
            // A refused call must leave the model as it was, not half changed.
            EXPECT_EQ(b, before) << c.name;
            continue;
        }
        EXPECT_EQ(s16(b, c.at), int16_t(c.value)) << c.name;
        // The field's two bytes are put back to their old values. If the whole file then equals
        // the one from before, the call touched nothing else.
        b[c.at] = before[c.at];
        b[c.at + 1] = before[c.at + 1];
        EXPECT_EQ(b, before) << c.name << ": nothing else changed";
    }
    tools::ModelValues m = tools::our_model();
    // The range depends on the field: the ceiling has 32 bits and takes 100000, which a 16-bit
    // field would refuse.
    ASSERT_TRUE(tools::model_set(&m, "ceiling", 100000));
    EXPECT_EQ(+m.params.ceiling, 100000);
    EXPECT_EQ(s32(tools::model_file(m), 88), 100000);
    EXPECT_EQ(tools::model_field_names().size(), 45u);
}

TEST(ModelWriter, MkmodelWritesWhatTheFunctionWrites) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("model_writer." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // std::system returns a wait status, not the exit code, so WEXITSTATUS is needed before
    // comparing with 1 or 2.
    auto run = [](const std::string& line) { return WEXITSTATUS(std::system((line + " >/dev/null 2>&1").c_str())); };
    auto read = [](const std::filesystem::path& p) {
        Bytes b;
        tools::read_file(p.string(), b);
        return b;
    };
    const std::string out = (dir / "MODEL.DAT").string();
    ASSERT_EQ(run(std::string(MKMODEL) + " " + out), 0);
    EXPECT_EQ(read(out), tools::model_file(tools::our_model()));
    // The same file is written again, so it must be replaced as a whole. Values may be
    // hexadecimal: 0x20 is stored as 32.
    ASSERT_EQ(run(std::string(MKMODEL) + " " + out + " drag_y=50 gravity=0x20"), 0);
    tools::ModelValues m = tools::our_model();
    m.params.drag_y = 50;
    m.gravity = 32;
    EXPECT_EQ(read(out), tools::model_file(m));
    // Status 2 is for a command line that cannot be used: a field with no value, an unknown field,
    // characters left over after the number, or no file name.
    EXPECT_EQ(run(std::string(MKMODEL) + " " + out + " drag_y"), 2);
    EXPECT_EQ(run(std::string(MKMODEL) + " " + out + " wings=3"), 2);
    EXPECT_EQ(run(std::string(MKMODEL) + " " + out + " drag_y=4x"), 2);
    EXPECT_EQ(run(std::string(MKMODEL)), 2);
    EXPECT_EQ(run(std::string(MKMODEL) + " --fields"), 0);
    // The command line is good here but the file cannot be created, which has its own status, 1.
    EXPECT_EQ(run(std::string(MKMODEL) + " /no/such/folder/MODEL.DAT"), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
