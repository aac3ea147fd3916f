// Layers on scripts from our assembler and the scene writer: picture slots
// shared by layers naming one picture, the shared-mode load, the resource
// cache with its eleventh table, the depth order of a piece, the
// background words, the object table of operation 20 made twice and in
// mode 20, and the refusals of bad layer numbers, too many pictures, no
// free slot and a missing description.
#include "scene_fixture.h"

namespace {

using sptest::pixel_at;
using tools::Bytes;
using LayersTest = sptest::SceneFixture;

// res 0: a picture of colour 1, res 1: one of colour 2, res 2: a
// rectangle table of two rectangles, res 3: a layer of one piece.
std::string two_pictures() {
    // A rectangle is left, right, top, bottom with both ends included, so {0, 3, 0, 1} covers the
    // whole 4 x 2 picture and {0, 1, 0, 0} two pixels of its top row.
    const Bytes rects = tools::write_rects({{0, 3, 0, 1}, {0, 1, 0, 0}});
    tools::ScenePiece p;
    p.elements = {{1, 0, 0, 0, 0, 0}};
    return "res pixels 1111 1111\nres pixels 2222 2222\n" + tools::res_line(rects) + "\n" +
           tools::res_line(tools::write_static_layer({p})) + "\n";
}

TEST_F(LayersTest, LayersNamingOnePictureShareItsSlot) {
    // Layers 0 and 1 name picture 0, layer 2 picture 1.
    ASSERT_TRUE(go(two_pictures(), "xop 26 0 ; 3 ; 2 8 2 0\nxop 26 1 ; 3 ; 2 8 2 0\nxop 26 2 ; 3 ; 2 8 2 1"));
    // Slots are given from 19 down. Layer 0 brings picture 0 into slot 19; layer 1 finds the id in
    // lay_share and only adds a use; layer 2 needs another picture and gets 18.
    EXPECT_EQ(lay_static[0].slots[0], 19);
    EXPECT_EQ(lay_static[1].slots[0], 19);
    EXPECT_EQ(lay_static[2].slots[0], 18) << "the next highest slot";
    EXPECT_EQ(lay_share[19].id, 0);
    EXPECT_EQ(+lay_share[19].uses, 2);
    ASSERT_NE(pic_slots[19], nullptr);
    EXPECT_EQ(pixel_at(pic_slots[19], 3, 1), 1) << "picture 0 drawn into the slot";
    EXPECT_EQ(pixel_at(pic_slots[18], 0, 0), 2);
    EXPECT_EQ(pic_slots[19]->planes & VID_MASK_PLANE, VID_MASK_PLANE) << "with a mask plane";
    // Layers and slots outlive a run, so this script frees a layer that the one before it loaded.
    ASSERT_TRUE(go(two_pictures(), "xop 27 0"));
    EXPECT_NE(pic_slots[19], nullptr) << "one free keeps it";
    EXPECT_EQ(+lay_share[19].uses, 1);
    EXPECT_EQ(lay_static[0].pictures, -1) << "a free static layer";
    ASSERT_TRUE(go(two_pictures(), "xop 27 1"));
    EXPECT_EQ(pic_slots[19], nullptr) << "the second frees it";
    EXPECT_EQ(lay_share[19].id, -1);
    // Layer 1 is already free, and freeing it again does not stop the script. Freeing layer 2 then
    // empties slot 18, so picture 1 comes back in slot 19, now for an animation layer.
    ASSERT_TRUE(go(two_pictures(), "xop 27 1\nxop 27 2\nxop 16 4 ; 3 ; 2 8 2 1"));
    EXPECT_EQ(lay_anim[4].slots[0], 19) << "the kinds share one table";
    EXPECT_EQ(pic_slots[18], nullptr);
}

TEST_F(LayersTest, SharedModeFindsALoadedIdAndSkipsItsPictures) {
    ASSERT_TRUE(go(two_pictures(), "xop 26 5 ; 3 ; 2 8 2 0"));
    ASSERT_TRUE(lay_static[5].used);
    // The operands as the sequence loader reads them, followed by a marker.
    auto operands = [](int16_t id, int pictures) {
        // The bytes are an expression of value 7, the byte 99, three words low byte first (0, the
        // number of pictures, the id) and four words for each picture. The closing ABh shows where
        // reading stopped.
        Bytes b;
        std::string error;
        EXPECT_TRUE(tools::assemble_expression("7", &b, &error));
        b.push_back(99);
        for (uint16_t v : {uint16_t(0), uint16_t(pictures), uint16_t(id)}) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
        for (int p = 0; p < pictures; ++p)
            for (uint16_t v : {uint16_t(2), uint16_t(8), uint16_t(2), uint16_t(p)})
                b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
        b.push_back(0xAB);
        return b;
    };
    struct Case {
        const char* label;
        int16_t id;
        int16_t result;
        int16_t layer;  // where it lies
    } cases[] = {
        {"a loaded id: its number, below 100", 3, 5, 5},
        {"another id: the lowest free layer + 100", 2, 100, 0},
    };
    for (const Case& c : cases) {
        Bytes b = operands(c.id, 2);
        uint8_t* buf = static_cast<uint8_t*>(ram_alloc(int32_t(b.size())));
        memcpy(buf, b.data(), b.size());
        // script_end has to bound the buffer together with script_pos during the call, and goes
        // back to the script before the buffer is freed.
        const uint8_t* end = script_end;
        script_pos = buf;
        script_end = buf + b.size();
        const int16_t r = xop_static_layer_load(1);
        EXPECT_EQ(r, c.result) << c.label;
        EXPECT_EQ(*script_pos, 0xAB) << c.label << ": all operands read";
        EXPECT_EQ(lay_static[c.layer].res_id, c.id) << c.label;
        script_end = end;
        ram_free(buf);
    }
    EXPECT_EQ(lay_static[0].pictures, 2);
    // The first case read the operands of pictures 0 and 1 without taking a use; had it loaded
    // them, this count would be 3.
    EXPECT_EQ(+lay_share[19].uses, 2) << "picture 0 for layers 5 and 0";
}

TEST_F(LayersTest, TheCacheHoldsTenTablesAndTheEleventhGoesOnRelease) {
    // Eleven rectangle tables in the ".EXT" data; a picture and the layer
    // in the script. Layer 0 uses tables 0-6, layer 1 tables 7-10 and 0.
    std::string data = "res pixels 1111\n" + tools::res_line(tools::write_static_layer({tools::ScenePiece{}})) + "\n";
    // Table k holds one rectangle with right edge k, so a table can be told by its second word.
    for (int k = 0; k < 11; ++k) data += tools::ext_line(tools::write_rects({{0, int16_t(k), 0, 0}})) + "\n";
    std::string l0 = "xop 26 0 ; 1", l1 = "xop 26 1 ; 1";
    // A layer takes at most seven pictures, so naming eleven tables needs two layers. Both name
    // picture 0 throughout, so one slot serves them and only the tables vary.
    for (int k = 0; k < 7; ++k) l0 += " ; " + std::to_string(30000 + k) + " 4 1 0";
    for (int k : {7, 8, 9, 10, 0}) l1 += " ; " + std::to_string(30000 + k) + " 4 1 0";
    // The data is loaded once and the scene freed before the first measurement, so that both
    // measurements are made with the script in memory and no scene.
    ASSERT_TRUE(go(data, ""));
    tot_free_scene();
    const int32_t before = ram_total_free_0();
    ASSERT_TRUE(go(data, l0 + "\n" + l1));
    // Layer 0 fills entries 0 to 6 and layer 1 entries 7 to 9 with tables 7 to 9. Table 10 finds
    // no entry and stays with the layer; table 0, named last, is found in entry 0.
    for (const LayCacheEntry& c : lay_cache) EXPECT_GT(+c.uses, 0) << "all ten in use";
    EXPECT_EQ(lay_cache[0].id, 30000);
    EXPECT_EQ(+lay_cache[0].uses, 2) << "table 0 twice";
    EXPECT_EQ(lay_rects(lay_static[1], 4), lay_rects(lay_static[0], 0)) << "one copy";
    uint8_t* eleventh = lay_rects(lay_static[1], 3);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(scr_peek_u16(eleventh + 2), 10);
    for (const LayCacheEntry& c : lay_cache) EXPECT_NE(c.data, eleventh) << "not cached";
    EXPECT_EQ(lay_static[1].owner, 0x3E) << "the description in place, five tables from the cache";
    ASSERT_TRUE(go(data, "xop 27 1"));
    EXPECT_EQ(+lay_cache[0].uses, 1);
    EXPECT_EQ(lay_cache[7].uses, 0);
    ASSERT_TRUE(go(data, "xop 27 0"));
    for (const LayCacheEntry& c : lay_cache) EXPECT_EQ(c.uses, 0);
    tot_free_scene();
    EXPECT_EQ(ram_total_free_0(), before) << "every table freed";
}

TEST_F(LayersTest, APieceDrawsByDepthThenInItsOrder) {
    // Picture 0: four colours in a row of 4 x 1 rectangles; picture 1 a
    // full picture for the background word.
    const Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}, {8, 11, 0, 3}, {12, 15, 0, 3}});
    tools::ScenePiece p;
    p.elements = {
        {1, 0, 5, 0, 0, 0},   // colour 1 at depth 5
        {1, 1, 2, 2, 0, 0},   // colour 2 at depth 2: under it
        {1, 2, 40, 20, 0, 0}, // depth 40: never
        {1, 3, 5, 2, 0, 1},   // "3033" at depth 5, after: over colours 1 and 2, transparent
    };
    tools::ScenePiece bare;
    bare.elements = {{1, 3, 39, 30, 0, 0}};
    // Resource 0 is the four squares, 1 their rectangles, 2 the description and 3 the 40 x 10
    // picture of colour 5 that the first background word names.
    const std::string data = "res pixels 1111222244443033 1111222244443033 1111222244443033 1111222244443033\n" +
                             tools::res_line(rects) + "\n" + tools::res_line(tools::write_static_layer({p, bare})) +
                             "\n" + pixels('5', 40, 10);
    // Piece 1: no background; depth 39 drawn. A piece past the count and a
    // free layer draw nothing.
    ASSERT_TRUE(go(data, "xop 26 3 ; bg 3 -1 7 ; 2 ; 1 16 4 0\nxop 28 3 ; 0\nxop 28 3 ; 1\nxop 28 3 ; 2\nxop 28 4 ; 0\n"
                         "assign v:1 = 9"));
    // Depth 2 puts colour 2 at x 2 to 5, depth 5 then colour 1 at 0 to 3, and last 3033 at 2 to 5:
    // x 2 turns 3, x 3 keeps its 1, x 4 and 5 turn 3, while 6 and 7 show the background.
    std::string row;
    for (int x = 0; x < 8; ++x) row += char('0' + back(x, 0));
    EXPECT_EQ(row, "11313355") << "depth first, then piece order; 0 of a transparent piece keeps what is under";
    EXPECT_EQ(back(1, 2), 1);
    EXPECT_EQ(back(21, 1), 5) << "depth 40 not drawn, the background picture under all";
    EXPECT_EQ(back(39, 9), 5);
    EXPECT_EQ(scr_peek_u16(lay_entry(lay_static[3], 0)), 3) << "the background word written";
    EXPECT_EQ(scr_peek_u16(lay_entry(lay_static[3], 1)), 0xFFFF);
    EXPECT_EQ(back(30, 0), 3);
    EXPECT_EQ(back(31, 0), 0);
    EXPECT_EQ(back(32, 0), 3);
    EXPECT_EQ(back(34, 0), 5);
    EXPECT_EQ(var(1), 9);
}

TEST_F(LayersTest, BackgroundWordsPastThePiecesAreSkipped) {
    // The description has one piece, so 7 is stored, while 8 and 9 are only read past to reach the
    // operands behind them.
    ASSERT_TRUE(go(two_pictures(), "xop 26 0 ; bg 7 8 9 ; 3 ; 2 8 2 0\nassign v:2 = 4"));
    EXPECT_EQ(scr_peek_u16(lay_entry(lay_static[0], 0)), 7);
    EXPECT_EQ(lay_static[0].count, 1);
    EXPECT_EQ(lay_static[0].slots[0], 19) << "the picture operands read after the three words";
    EXPECT_EQ(var(2), 4);
}

TEST_F(LayersTest, AMissingDescriptionConsumesItsOperandsAndLeavesTheLayerFree) {
    // Neither 200 nor 30500 is a resource of this script. If the picture operands stayed unread,
    // the script would go on in the middle of them instead of at the assignment.
    ASSERT_TRUE(go(two_pictures(), "xop 26 0 ; 200 ; 2 8 2 0 ; 2 8 2 1\nxop 16 1 ; 30500 ; 2 8 2 0\nassign v:2 = 4"));
    EXPECT_FALSE(lay_static[0].used);
    EXPECT_FALSE(lay_anim[1].used);
    EXPECT_EQ(pic_slots[19], nullptr) << "no picture made";
    EXPECT_EQ(var(2), 4);
}

TEST_F(LayersTest, BadLayersEndTheRun) {
    std::string three;
    // Three layers of seven different pictures ask for 21 slots, one more than the 20 there are,
    // so the last picture finds none.
    for (int l = 0; l < 3; ++l) {
        three += "xop 26 " + std::to_string(l) + " ; 3";
        for (int p = 0; p < 7; ++p) three += " ; 2 8 2 " + std::to_string(7 * l + p);
        three += "\n";
    }
    std::string eight = "xop 16 0 ; 3";
    for (int p = 0; p < 8; ++p) eight += " ; 2 8 2 0";
    struct Case {
        const char* label;
        std::string code;
    } cases[] = {
        {"layer 10", "xop 26 10 ; 3 ; 2 8 2 0"},
        {"layer -2 freed", "xop 17 -2"},
        {"eight pictures", eight},
        {"no free picture slot", three},
    };
    for (const Case& c : cases) {
        std::string pics;
        for (int k = 0; k < 21; ++k) pics += "res pixels 1\n";
        const Bytes rects = tools::write_rects({{0, 0, 0, 0}});
        tools::ScenePiece p;
        const std::string data = pics + tools::res_line(rects) + "\n" + tools::res_line(tools::write_static_layer({p})) + "\n";
        // Resources 0-20 are pictures; the table is 21, the layer 22.
        std::string code = c.code;
        // The cases use the numbers of two_pictures; here the layer 3 becomes 22 and the table 2
        // becomes 21. This search can start from the beginning each time, because the replaced
        // text no longer matches.
        for (size_t at; (at = code.find(" ; 3")) != std::string::npos;) code.replace(at, 4, " ; 22");
        for (size_t at = 0; (at = code.find(" ; 2 8 2", at)) != std::string::npos; at += 4) code.replace(at, 8, " ; 21 8 2");
        auto [status, err] = fatal(data + "start:\nblock {\n" + code + "\n}\n", "vars=60 elem=8");
        EXPECT_EQ(status, 256 + LAY_ERROR_CODE) << c.label << "\n" << err;
        // A load that ends the run can leave earlier layers and slots taken, so layers, slots and
        // tables are cleared before the next case.
        lay_free_all();
        for (int16_t i = 0; i < 20; ++i) pic_slot_free(i);
        lay_reset();
    }
}

TEST_F(LayersTest, TheObjectTableMadeTwiceKeepsItsEntries) {
    // Four objects: x from variable 10, y from 20, states from string
    // variable 30 (elements of 8 x 4 bytes).
    ASSERT_TRUE(go("", ""));
    const int16_t surfaces = vid_surface_count;
    fill_back(6);
    const std::string init = "xop 20 10 20 30 40 4 ; v:10 ; v:20 ; s:30";
    ASSERT_TRUE(go("", init));
    ASSERT_NE(obj_table, nullptr);
    AnimObject* table = obj_table;
    Surface* slot = pic_slots[PIC_OBJECTS];
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(obj_count, 4);
    EXPECT_EQ(slot->width, 30);
    EXPECT_EQ(slot->height, 40);
    EXPECT_EQ(pixel_at(slot, 29, 39), 6) << "the area copied";
    // Object j has its x in variable 10 + j, its y in 20 + j and its state in the 32-byte element
    // j from variable 30: object 2 uses variable 12 for x, and the state of object 1 begins 32
    // bytes in.
    EXPECT_EQ(pc::mem_at(obj_table[2].x), script_vars + 4 * 12);
    EXPECT_EQ(pc::mem_at(obj_table[3].y), script_vars + 4 * 23);
    EXPECT_EQ(pc::mem_at(obj_table[1].state), script_vars + 4 * 30 + 32);
    EXPECT_EQ(script_vars[4 * 30 + 32 + anim::VISIBILITY], 1) << "hidden";
    EXPECT_EQ(obj_table[1].old_left, -1);
    // The counter marks the contents of the table and colour 7 the new background, so the second
    // run shows which is kept and which is refreshed.
    obj_table[1].delay_counter = 5;
    fill_back(7);
    ASSERT_TRUE(go("", init));
    EXPECT_EQ(obj_table, table) << "the table stays";
    EXPECT_EQ(obj_table[1].delay_counter, 5);
    EXPECT_EQ(pic_slots[PIC_OBJECTS], slot) << "the same size keeps slot 22";
    EXPECT_EQ(pixel_at(slot, 0, 0), 7) << "and copies the area again";
    ASSERT_TRUE(go("", "xop 20 0 0 16 8 9 ; v:10 ; v:20 ; s:30"));
    EXPECT_EQ(obj_table, table);
    EXPECT_EQ(obj_count, 4) << "the count of the table kept";
    ASSERT_NE(pic_slots[PIC_OBJECTS], nullptr);
    EXPECT_EQ(pic_slots[PIC_OBJECTS]->width, 16) << "another size: a new slot 22";
    ASSERT_TRUE(go("", "xop 21"));
    EXPECT_EQ(obj_table, nullptr);
    EXPECT_EQ(pic_slots[PIC_OBJECTS], nullptr);
    EXPECT_EQ(vid_surface_count, surfaces) << "slot 22 given back";
}

TEST_F(LayersTest, InMode20Slot22LiesBehindTheBackBuffer) {
    mode(20);
    ASSERT_TRUE(go("", "xop 20 3 0 20 10 1 ; v:10 ; v:20 ; s:30"));
    Surface* s = pic_slots[PIC_OBJECTS];
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->mode & VID_MEMORY) << "a record of the screen's kind";
    EXPECT_EQ(s->width, 24) << "x 3 to 22 rounded out to 8 pixels";
    EXPECT_EQ(s->height, 10);
    // The pixels begin a quarter of the back buffer's pixel count past its start, as four pixels
    // share one address.
    EXPECT_EQ(s->pixels.linear(),
              (demo_back_buffer->pixels + int32_t(uint32_t(demo_back_buffer->width) * demo_back_buffer->height / 4)).linear());
    const int16_t before = vid_surface_count;
    ASSERT_TRUE(go("", "xop 21"));
    EXPECT_EQ(pic_slots[PIC_OBJECTS], nullptr);
    EXPECT_EQ(vid_surface_count, before) << "only the record freed";
}

TEST_F(LayersTest, AnObjectTableOutsideTheVariablesIsRefused) {
    // A hundred objects would need x up to variable 109, past the 60 declared.
    auto [status, err] = fatal("start:\nblock {\nxop 20 0 0 8 8 100 ; v:10 ; v:20 ; s:30\n}\n", "vars=60 elem=8");
    EXPECT_EQ(status, 256 + LAY_ERROR_CODE) << err;
}

}  // namespace
