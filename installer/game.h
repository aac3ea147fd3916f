// The disc's installer menu: one screen of choices, then one action (copy a
// title to a hard disk after the free-space check, the mission-disk page,
// or the start of a demonstration's installer). The screen is the 80 x 25
// colour text screen, drawn by writing cells at B800h as the console
// library did with direct video. Only main.cpp and the tests call it.
#pragma once
#include <cstdint>

namespace game {

inline constexpr int kTextCount = 28;
// The texts, code page 850 bytes.
extern const char* const txtfra[kTextCount];

// Hides the cursor and fills the screen with light shade in white on blue.
void Clrscr();
// A double-lined box; x, y are 0-based cells, the box spans x..x+w, y..y+h.
void Window(int x, int y, int w, int h);
// Formats at the 1-based cell (x, y) (x = 0: where the cursor is) in
// white on blue (Printf) or grey on black (Printf1).
void Printf(int x, int y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Printf1(int x, int y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// A key "1" to "9".
char readkey();
// A drive letter C to Z, either case, as a drive number (A = 1).
uint8_t readdrive();
// The drive-choice screen; the chosen drive number.
uint8_t drive();
// Free bytes of the drive (1 = A), 0 when it cannot say.
uint32_t place(uint8_t drive);
// True when free_bytes is above the title's limit.
bool has_room(uint32_t free_bytes, uint32_t limit);
void noroom();
void docopy();
void Done(int text);

// The program's routines; each returns the exit code.
int v32();
int vermo();
int orv();
int mission();
int taruk2();
int hollow();
int murk3();
int game_main(int argc, char** argv);

} // namespace game
