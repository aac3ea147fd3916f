// The save-under slots and the small routines: a slot kept and put back
// again, emptied by a plain restore, then fatal -31 with its number (the
// real exit too); a filled slot refusing a second save, slot 0, numbers
// that name no slot; clear and release; a sprite of a set drawn opaque and
// transparent, saving the screen (not the surface drawn on) and keeping
// the pointer out of the saved picture; the padding and the rectangle test
// at their edges.
#include "orv/station/tests/station_fixture.h"

#include "pc/bios/mouse.h"

#include <cstring>

namespace {

using libtest::Disk;
using libtest::Outcome;
using stationtest::StationFixture;

class SaveUnder : public StationFixture {
protected:
    // The sprite sheet: 32 x 8, every pixel its own colour (1 + x + 4 y
    // mod 200, never 0) except a transparent (0) pixel at (1, 1) of each
    // sprite. Sprites: 0 at (0, 0)-(3, 2), 1 an empty place, 2 at (8, 4)-(12,
    // 7), then the end mark.
    void SetUp() override {
        StationFixture::SetUp();
        sheet_ = memory(32, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) sheet_->pixels[y * 32 + x] = sheet_colour(x, y);
        sheet_->pixels[1 * 32 + 1] = 0;
        sheet_->pixels[5 * 32 + 9] = 0;
        surfaces_ = gx_surface_count;
        blocks_ = mem_heaps[0].count;
    }
    void TearDown() override {
        gx_free_surface(sheet_);
        StationFixture::TearDown();
    }
    // Slot pictures alive (surfaces and heap blocks beyond the sheet's).
    int alive() const {
        EXPECT_EQ(gx_surface_count - surfaces_, mem_heaps[0].count - blocks_);
        return gx_surface_count - surfaces_;
    }
    static uint8_t sheet_colour(int x, int y) { return uint8_t(1 + (x + 4 * y) % 200); }
    RxyRect rects_[4] = {{0, 3, 0, 2}, {RXY_EMPTY, 0, 0, 0}, {8, 12, 4, 7}, {RXY_END, 0, 0, 0}};
    GxSurface* sheet_ = nullptr;
    int surfaces_ = 0, blocks_ = 0;
};

TEST_F(SaveUnder, AKeptSlotIsPutBackThreeTimesThenIsEmpty) {
    ui_save_under(8, 40, 30, 59, 39);
    ASSERT_NE(ui_save_slots[8].picture, nullptr);
    EXPECT_EQ(ui_save_slots[8].picture->width, 20);
    EXPECT_EQ(ui_save_slots[8].picture->height, 10);
    EXPECT_EQ(alive(), 1);
    for (int16_t n : {-8, -8, 8}) {
        SCOPED_TRACE(n);
        fill(35, 25, 65, 45, 7);  // drawn over, a little past the rectangle
        ui_restore_under(n);
        EXPECT_EQ(changed_in(40, 30, 59, 39), "");
        EXPECT_EQ(pixel(39, 30), 7) << "only the saved rectangle comes back";
        EXPECT_EQ(pixel(60, 39), 7);
        EXPECT_EQ(pixel(40, 29), 7);
        EXPECT_EQ(pixel(59, 40), 7);
        EXPECT_EQ(ui_save_slots[8].picture != nullptr, n < 0);
    }
    EXPECT_EQ(alive(), 0) << "the picture freed";
    Outcome o = Disk::run([] { ui_restore_under(8); });
    EXPECT_EQ(o.code, -31);
    EXPECT_EQ(o.text, "8");
}

TEST_F(SaveUnder, RestoringAnEmptySlotEndsTheProgramWith225) {
    ui_save_under(8, 0, 0, 9, 9);
    ui_restore_under(8);
    std::string message;
    EXPECT_EQ(fatal_exit([] { ui_restore_under(8); }, &message), 225);
    EXPECT_EQ(message, "8");
}

TEST_F(SaveUnder, MisusedSlotsAreFatalWithTheirNumber) {
    struct Case {
        const char* label;
        void (*steps)();
        int16_t code;
        const char* text;
    } cases[] = {
        {"a filled slot saved again", [] {
             ui_save_under(5, 0, 0, 3, 3);
             ui_save_under(5, 10, 10, 12, 12);
         },
         -30, "5"},
        {"an empty slot restored", [] { ui_restore_under(12); }, -31, "12"},
        {"an empty slot restored and kept", [] { ui_restore_under(-12); }, -31, "12"},
        {"an empty slot dropped", [] { ui_drop_save_slot(31); }, -31, "31"},
        {"a slot dropped twice", [] {
             ui_save_under(3, 0, 0, 1, 1);
             ui_drop_save_slot(3);
             ui_drop_save_slot(3);
         },
         -31, "3"},
        {"slot 0 restored as -0 after a plain restore",
         [] {
             ui_save_under(0, 0, 0, 1, 1);
             ui_restore_under(-0);
             ui_restore_under(0);
         }, -31, "0"},
        {"no slot 32 to save", [] { ui_save_under(32, 0, 0, 1, 1); }, -30, "32"},
        {"no slot -1 to save", [] { ui_save_under(-1, 0, 0, 1, 1); }, -30, "-1"},
        {"no slot 32 to restore", [] { ui_restore_under(-32); }, -31, "32"},
        {"no slot -32768 to restore", [] { ui_restore_under(-32768); }, -31, "32768"},
        {"no slot 40 to drop", [] { ui_drop_save_slot(40); }, -31, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome o = Disk::run(c.steps);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.text);
        ui_release_save_slots();
    }
    EXPECT_EQ(alive(), 0);
}

TEST_F(SaveUnder, SlotZeroIsSavedAndRestoredLikeAnyOther) {
    ui_save_under(0, 0, 0, 319, 199);
    fill(0, 0, 319, 199, 9);
    ui_restore_under(0);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    EXPECT_EQ(ui_save_slots[0].picture, nullptr);
    // Saved again once empty.
    EXPECT_FALSE(Disk::run([] { ui_save_under(0, 5, 5, 6, 6); }).fatal());
    ui_drop_save_slot(0);
    EXPECT_EQ(alive(), 0);
}

TEST_F(SaveUnder, ADroppedSlotDrawsNothingAndTakesASaveAgain) {
    ui_save_under(4, 10, 10, 19, 19);
    fill(10, 10, 19, 19, 3);
    ui_drop_save_slot(4);
    EXPECT_EQ(pixel(10, 10), 3);
    EXPECT_EQ(ui_save_slots[4].picture, nullptr);
    EXPECT_EQ(alive(), 0);
    ui_save_under(4, 10, 10, 19, 19);
    EXPECT_NE(ui_save_slots[4].picture, nullptr);
}

// A rectangle reaching past the screen's corner is saved and put back as
// far as the screen goes.
TEST_F(SaveUnder, ARectangleOverTheEdgeComesBackInside) {
    ui_save_under(9, -4, 190, 5, 205);
    fill(0, 185, 20, 199, 6);
    ui_restore_under(9);
    EXPECT_EQ(changed_in(0, 190, 5, 199), "");
    EXPECT_EQ(pixel(6, 190), 6);
    EXPECT_EQ(pixel(0, 189), 6);
}

// The table is marked empty without anything freed; a release frees every
// picture and marks the slots empty, so a screen saves into them again.
TEST_F(SaveUnder, ClearForgetsAndReleaseFreesAndForgets) {
    ui_save_under(3, 0, 0, 9, 9);
    GxSurface* kept = ui_save_slots[3].picture;
    ui_clear_save_slots();
    EXPECT_EQ(ui_save_slots[3].picture, nullptr);
    EXPECT_EQ(alive(), 1) << "nothing freed";
    gx_free_surface(kept);

    for (int16_t n : {1, 2, 31}) ui_save_under(n, n, n, int16_t(n + 4), int16_t(n + 4));
    ASSERT_EQ(alive(), 3);
    ui_release_save_slots();
    EXPECT_EQ(alive(), 0);
    for (const SaveUnderSlot& s : ui_save_slots) EXPECT_EQ(s.picture, nullptr);
    EXPECT_FALSE(Disk::run([] { ui_save_under(1, 0, 0, 3, 3); }).fatal()) << "a release leaves no stale picture";
    ui_release_save_slots();
    ui_release_save_slots();  // nothing left: nothing happens
    EXPECT_EQ(alive(), 0);
}

TEST_F(SaveUnder, ASpriteIsDrawnOpaqueOrTransparentAtItsPlace) {
    struct Case {
        const char* label;
        int16_t mode;
        uint8_t hole;  // what (1, 1) of the sprite leaves on the screen
    } cases[] = {{"opaque", 0, 0}, {"transparent", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        paint_screen();
        ui_draw_sheet_sprite(2, sheet_, rects_, 100, 50, c.mode, gx_screen, 0);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) {
                const uint8_t want = (i == 1 && j == 1) ? (c.hole ? background(101, 51) : 0) : sheet_colour(8 + i, 4 + j);
                EXPECT_EQ(pixel(100 + i, 50 + j), want) << i << ", " << j;
            }
        EXPECT_EQ(changed_in(95, 45, 99, 60), "");
        EXPECT_EQ(changed_in(105, 45, 110, 60), "");
        EXPECT_EQ(changed_in(100, 54, 104, 56), "");
        EXPECT_EQ(alive(), 0) << "no slot saved";
    }
}

TEST_F(SaveUnder, ASpriteWithASlotSavesTheScreenItWillCover) {
    ui_draw_sheet_sprite(0, sheet_, rects_, 200, 100, 0, gx_screen, 11);
    const SaveUnderSlot& s = ui_save_slots[11];
    ASSERT_NE(s.picture, nullptr);
    EXPECT_EQ(s.x0, 200);
    EXPECT_EQ(s.x1, 203);
    EXPECT_EQ(s.y0, 100);
    EXPECT_EQ(s.y1, 102);
    EXPECT_EQ(pixel(200, 100), sheet_colour(0, 0));
    ui_restore_under(11);
    EXPECT_EQ(changed_in(195, 95, 210, 110), "");
}

TEST_F(SaveUnder, ASpriteIntoAMemorySurfaceStillSavesTheScreen) {
    GxSurface* work = memory(64, 32, 250);
    ui_draw_sheet_sprite(2, sheet_, rects_, 10, 20, 0, work, 6);
    EXPECT_EQ(at(work, 10, 20), sheet_colour(8, 4));
    EXPECT_EQ(at(work, 14, 23), sheet_colour(12, 7));
    EXPECT_EQ(at(work, 15, 20), 250);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "") << "the screen untouched";
    const SaveUnderSlot& s = ui_save_slots[6];
    ASSERT_NE(s.picture, nullptr);
    EXPECT_EQ(s.picture->width, 5);
    EXPECT_EQ(s.picture->height, 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(at(s.picture, i, j), background(10 + i, 20 + j)) << i << ", " << j;
    gx_free_surface(work);
}

// With the pointer shown over the sprite's place, the pointer is taken off
// first: the slot holds the screen without it, and it is drawn again on
// top afterwards.
TEST_F(SaveUnder, ThePointerStaysOutOfTheSavedPicture) {
    GxSurface* arrow = memory(6, 6, 200);  // no transparent pixel
    pc::mouse_move_to(152, 72);
    mou_set_cursor(arrow, 0, 0);
    ASSERT_EQ(pixel(152, 72), 200);
    ui_draw_sheet_sprite(0, sheet_, rects_, 150, 70, 0, gx_screen, 14);
    const SaveUnderSlot& s = ui_save_slots[14];
    ASSERT_NE(s.picture, nullptr);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at(s.picture, i, j), background(150 + i, 70 + j)) << i << ", " << j;
    EXPECT_TRUE(mou_cursor.visible);
    EXPECT_EQ(pixel(152, 72), 200) << "the pointer on top again";
    EXPECT_EQ(pixel(151, 70), sheet_colour(1, 0)) << "the sprite where the pointer is not";
    mou_free_cursor();
    EXPECT_EQ(pixel(152, 72), sheet_colour(2, 2)) << "the sprite under the pointer";
    gx_free_surface(arrow);
}

TEST_F(SaveUnder, ANumberOutsideTheListOrAnEmptyPlaceDrawsNothing) {
    for (int16_t n : {1, 3, 9, -1}) {
        SCOPED_TRACE(n);
        ui_draw_sheet_sprite(n, sheet_, rects_, 0, 0, 0, gx_screen, 20);
        EXPECT_EQ(changed_in(0, 0, 40, 20), "");
        EXPECT_EQ(ui_save_slots[20].picture, nullptr);
    }
}

TEST(PadLeft, TextsBroughtToTheirWidth) {
    struct Case {
        const char* label;
        const char* text;
        char fill;
        uint16_t width;
        const char* want;
    } cases[] = {
        {"one digit to two", "7", '0', 2, "07"},
        {"a year cut to two", "2011", '0', 2, "11"},
        {"empty to three blanks", "", ' ', 3, "   "},
        {"already its width", "12", '0', 2, "12"},
        {"to nothing", "abc", '0', 0, ""},
        {"a year to four", "2010", '0', 4, "2010"},
        {"a negative number keeps its sign in front", "-5", '0', 4, "00-5"},
        {"the widest", "x", '.', 31, "..............................x"},
        {"wider than the buffer: cut to 31", "x", '.', 40, "..............................x"},
        {"a long text to its tail", "abcdefghijklmnopqrstuvwxyz0123456789", '0', 3, "789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[64];
        memset(buffer, 'Z', sizeof buffer);
        strcpy(buffer, c.text);
        ui_pad_left(buffer, c.fill, c.width);
        EXPECT_STREQ(buffer, c.want);
        if (strlen(c.text) < strlen(c.want)) {
            EXPECT_EQ(buffer[strlen(c.want) + 1], 'Z') << "nothing past the end";
        }
    }
}

TEST(PointInRect, EdgesAreInsideAndOnePixelBeyondIsNot) {
    struct Case {
        int16_t px, py;
        uint8_t want;
    } cases[] = {
        {10, 20, 1}, {30, 20, 1}, {10, 40, 1}, {30, 40, 1}, {20, 30, 1},  // corners and middle
        {9, 30, 0},  {31, 30, 0}, {20, 19, 0}, {20, 41, 0},              // one pixel outside each edge
        {-20, 30, 0},                                                    // signed: a negative x is left of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        EXPECT_EQ(ui_point_in_rect(c.px, c.py, 10, 20, 30, 40), c.want);
    }
    EXPECT_EQ(ui_point_in_rect(-5, -5, -10, -10, -1, -1), 1) << "a rectangle left of and above the screen";
    EXPECT_EQ(ui_point_in_rect(0, 0, -10, -10, -1, -1), 0);
    EXPECT_EQ(ui_point_in_rect(5, 5, 10, 10, 0, 0), 0) << "corners not ordered: nothing is inside";
}

}  // namespace
