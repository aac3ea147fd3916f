// The fixture of the station's screen routines: the drawing fixture with
// drive C: and fatal errors caught, the mode 13h screen filled with a
// pattern that no test draws, the mouse driver reset with no pointer, the
// save-under slots empty, and the module-wide resources at their load
// values. The real fatal road (System_Err's exit) runs in a child process.
#pragma once
#include "orv/station/resources.h"
#include "orv/station/ui.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace stationtest {

// A record in the shared heap that a child writes and the test reads: the
// heap's blocks are only 2-aligned, the records want 4. The offset to the
// block sits in the byte before the record.
template <class T>
T* shared_record() {
    auto* raw = static_cast<uint8_t*>(mem_alloc(int32_t(sizeof(T) + 4)));
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 4) & ~uintptr_t(3));
    at[-1] = uint8_t(at - raw);
    return reinterpret_cast<T*>(at);
}
inline void free_shared_record(void* record) {
    auto* at = static_cast<uint8_t*>(record);
    mem_free(at - at[-1]);
}

class StationFixture : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        screen();
        pc::Regs r;  // the driver reset, as gx_init does it
        pc::int86(0x33, r);
        mou_cursor = MouseCursor{};
        mou_set_window(0, 0, 319, 199);
        paint_screen();
        ui_clear_save_slots();
        play_palette = nullptr;
        panel_font = bold_font = small_font = nullptr;
        pointer_sprite = nullptr;
        fast_cpu = 0;
        beep_enabled = 0;
    }
    void TearDown() override {
        if (mou_cursor.sprite) mou_free_cursor();
        ui_release_save_slots();
        GxDiskFixture::TearDown();
    }
    // Never 0: the screen's own picture, against which drawing is seen.
    static uint8_t background(int x, int y) { return uint8_t(32 + (x * 7 + y * 13) % 200); }
    static void paint_screen() {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) gx_screen->pixels[y * 320 + x] = background(x, y);
    }
    static uint8_t pixel(int x, int y) { return gx_screen->pixels[y * 320 + x]; }
    // Where the screen differs from its own picture in the rectangle
    // (empty when nowhere).
    static std::string changed_in(int x1, int y1, int x2, int y2) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (pixel(x, y) != background(x, y)) {
                    char b[64];
                    snprintf(b, sizeof b, "(%d, %d) holds %d", x, y, pixel(x, y));
                    return b;
                }
        return "";
    }
    static void fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) gx_screen->pixels[y * 320 + x] = c;
    }
    // f run in a child on the real fatal road (TAB held, so the error
    // screen ends at once); the exit status, and the message System_Err
    // printed in *message.
    static int fatal_exit(const std::function<void()>& f, std::string* message) {
        static char file[] = "/tmp/station_fatal.XXXXXX";
        static std::string path;
        char tmpl[sizeof file];
        memcpy(tmpl, file, sizeof file);
        const int fd = mkstemp(tmpl);
        if (fd < 0) return -3;
        close(fd);
        path = tmpl;
        const int status = exit_status([&] {
            sys_fatal_hook = [](int16_t, const char* text) { std::ofstream(path) << text; };
            if (!kbd_installed) kbd_install();
            key_down(0x0F);
            f();
        });
        std::ifstream in(path);
        std::getline(in, *message);
        std::remove(path.c_str());
        return status;
    }
};

}  // namespace stationtest
