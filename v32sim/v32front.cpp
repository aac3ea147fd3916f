// The front-end stand-in of the flight simulator (the real front end is
// outside the system), one program under two names in the title's folder:
//   - V32.EXE [MISSION]: SIM.IN for the mission (1 unless a number is
//     given), CONTROL.PRF when there is none, the start value in the
//     marker word, then V32SIM.EXE without words through interrupt 21h
//     4B00h in the folder V32.EXE stands in; after code 1 the page of the
//     result (the score, the result and the debriefing lines of SIM.OUT,
//     CONTROL.PRF's sound, joystick and mouse) until a key, then code 0;
//     any other code of the simulator is its own.
//   - INSTALL.COM: a text page of the choices CONTROL.PRF holds (video
//     code, sound device, sound, music, joystick, mouse), Up and Down to
//     choose a line, Left, Right or Space to change it; Enter on "Play V32"
//     writes CONTROL.PRF and plays as V32.EXE does, on "Exit" (or Escape)
//     writes it and ends with 0.
#include "v32sim/files/exchange.h"
#include "v32sim/files/launch.h"
#include "v32sim/files/launch_marker.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kNormal = 0x07, kBright = 0x0F, kChosen = 0x70;

void put_row(uint32_t row, const std::string& line, uint8_t attribute = kNormal) {
    for (uint32_t col = 0; col < 80; ++col) {
        uint8_t* cell = pc::mem_at(0xB8000u + row * 160u + col * 2u);
        cell[0] = col < line.size() ? uint8_t(line[col]) : ' ';
        cell[1] = attribute;
    }
}

void text_mode() {
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    // No cursor over the page.
    r.ax = 0x0100;
    r.cx = 0x2000;
    pc::int86(0x10, r);
}

// A key through the BIOS: the scan code high, the character low.
uint16_t key() {
    pc::Regs r;
    r.ax = 0x0000;
    pc::int86(0x16, r);
    return r.ax;
}

bool read_whole(const char* name, void* record, uint16_t bytes, uint16_t* got) {
    uint16_t h = 0;
    *got = 0;
    if (pc::dos::open(name, 0, &h) != 0) return false;
    const int err = pc::dos::read(h, record, bytes, got);
    pc::dos::close(h);
    return err == 0;
}

bool write_whole(const char* name, const void* record, uint16_t bytes) {
    uint16_t h = 0, done = 0;
    if (pc::dos::create(name, 0, &h) != 0) return false;
    const int err = pc::dos::write(h, record, bytes, &done);
    return pc::dos::close(h) == 0 && err == 0 && done == bytes;
}

ControlPrefs default_prefs() {
    ControlPrefs p{};
    p.campaign = 1;
    p.video_mode = 0;    // detected
    p.sound_device = 2;  // AdLib
    p.sound_on = 1;
    p.music_on = 1;
    p.joystick_on = 0;
    p.mouse_on = 1;
    return p;
}

ControlPrefs read_prefs() {
    ControlPrefs p = default_prefs();
    uint16_t got = 0;
    ControlPrefs read{};
    if (read_whole("CONTROL.PRF", &read, sizeof read, &got) && got == sizeof read) p = read;
    return p;
}

// The folder of the program's own path, made current.
void enter_own_folder() {
    const std::string path = pc::dos::program_path();
    const size_t slash = path.find_last_of('\\');
    if (path.size() > 1 && path[1] == ':') pc::dos::select_drive(uint8_t((path[0] | 0x20) - 'a'));
    if (slash != std::string::npos) pc::dos::chdir(slash == 2 ? path.substr(0, 3).c_str() : path.substr(0, slash).c_str());
}

const char* const kResults[3] = {"MISSION ENDED", "FRIENDLY LOSSES", "AIRCRAFT DESTROYED"};

// SIM.OUT's record and lines; false when it is missing or short.
bool show_result() {
    static uint8_t file[sizeof(SimOutRecord) + 1470];
    uint16_t got = 0;
    if (!read_whole("SIM.OUT", file, sizeof file, &got) || got < sizeof(SimOutRecord)) return false;
    SimOutRecord out;
    std::memcpy(&out, file, sizeof out);
    const ControlPrefs prefs = read_prefs();
    text_mode();
    put_row(1, "V32 - THE RESULT OF THE MISSION", kBright);
    char line[81];
    std::snprintf(line, sizeof line, "SCORE %ld", long(out.score));
    put_row(3, line);
    std::snprintf(line, sizeof line, "RESULT %u: %s", unsigned(out.result), out.result < 3 ? kResults[out.result] : "?");
    put_row(4, line);
    uint32_t row = 6;
    size_t at = sizeof out;
    const size_t end = sizeof out + out.text_bytes < got ? sizeof out + out.text_bytes : got;
    for (int n = 0; n < out.line_count && at < end && row < 21; ++n, ++row) {
        const size_t len = strnlen(reinterpret_cast<const char*>(file + at), end - at);
        put_row(row, std::string(reinterpret_cast<const char*>(file + at), len));
        at += len + 1;
    }
    std::snprintf(line, sizeof line, "SOUND %s  JOYSTICK %s  MOUSE %s", prefs.sound_on ? "ON" : "OFF",
                  prefs.joystick_on ? "ON" : "OFF", prefs.mouse_on ? "ON" : "OFF");
    put_row(22, line);
    put_row(24, "PRESS A KEY");
    while (pc::dosc::kbhit()) pc::dosc::getch();
    key();
    return true;
}

int play(int16_t mission) {
    enter_own_folder();
    ControlPrefs prefs = read_prefs();
    uint16_t got = 0;
    ControlPrefs there{};
    if (!read_whole("CONTROL.PRF", &there, sizeof there, &got) && !write_whole("CONTROL.PRF", &prefs, sizeof prefs)) {
        pc::dosc::printf("V32: CONTROL.PRF cannot be written.\n");
        return 2;
    }
    SimInRecord in{};
    in.mission = mission;
    in.level = 1;
    if (!write_whole("SIM.IN", &in, sizeof in)) {
        pc::dosc::printf("V32: SIM.IN cannot be written.\n");
        return 2;
    }
    pc::pokew(LAUNCH_MARKER_ADDRESS, LAUNCH_START);
    const int code = launch_program("V32SIM.EXE", "");
    if (code < 0) {
        pc::dosc::printf("V32: V32SIM.EXE cannot be started.\n");
        return 2;
    }
    if (code != 1) return code;
    if (!show_result()) {
        text_mode();
        pc::dosc::printf("V32: no result in SIM.OUT.\n");
        return 2;
    }
    text_mode();
    return 0;
}

// ---- INSTALL.COM ----

struct Choice {
    const char* label;
    uint8_t ControlPrefs::*field;
    std::vector<std::pair<uint8_t, const char*>> values;
};

const std::vector<Choice>& choices() {
    static const std::vector<Choice> c = {
        {"VIDEO", &ControlPrefs::video_mode, {{0, "DETECT"}, {5, "MCGA 256 COLOURS"}, {8, "VGA 256 COLOURS"}}},
        {"SOUND DEVICE",
         &ControlPrefs::sound_device,
         {{0, "PC SPEAKER"},
          {1, "TANDY"},
          {2, "ADLIB"},
          {3, "ROLAND MT-32"},
          {4, "SOUND BLASTER"},
          {5, "PS/1 AUDIO"},
          {6, "NONE"}}},
        {"SOUND", &ControlPrefs::sound_on, {{0, "OFF"}, {1, "ON"}}},
        {"MUSIC", &ControlPrefs::music_on, {{0, "OFF"}, {1, "ON"}}},
        {"JOYSTICK", &ControlPrefs::joystick_on, {{0, "OFF"}, {1, "ON"}}},
        {"MOUSE", &ControlPrefs::mouse_on, {{0, "OFF"}, {1, "ON"}}},
    };
    return c;
}

// The value's place among the choice's (0 when it is none of them).
size_t value_index(const Choice& c, uint8_t v) {
    for (size_t i = 0; i < c.values.size(); ++i)
        if (c.values[i].first == v) return i;
    return 0;
}

void draw_page(const ControlPrefs& p, size_t line) {
    put_row(1, "V32 - INSTALL", kBright);
    put_row(2, "UP AND DOWN CHOOSE A LINE, LEFT AND RIGHT CHANGE IT, ENTER TAKES IT");
    const auto& c = choices();
    for (size_t i = 0; i < c.size(); ++i) {
        char row[81];
        std::snprintf(row, sizeof row, "  %-14s %s", c[i].label, c[i].values[value_index(c[i], p.*c[i].field)].second);
        put_row(uint32_t(5 + i), row, i == line ? kChosen : kNormal);
    }
    put_row(uint32_t(6 + c.size()), "  Play V32", line == c.size() ? kChosen : kNormal);
    put_row(uint32_t(7 + c.size()), "  Exit", line == c.size() + 1 ? kChosen : kNormal);
}

int install() {
    enter_own_folder();
    ControlPrefs p = read_prefs();
    text_mode();
    const auto& c = choices();
    size_t line = 0;
    const size_t lines = c.size() + 2;
    for (;;) {
        draw_page(p, line);
        const uint16_t k = key();
        const uint8_t scan = uint8_t(k >> 8);
        if (scan == 0x48) line = (line + lines - 1) % lines;  // up
        else if (scan == 0x50) line = (line + 1) % lines;     // down
        else if ((scan == 0x4B || scan == 0x4D || scan == 0x39) && line < c.size()) {
            const Choice& ch = c[line];
            const size_t n = ch.values.size(), i = value_index(ch, p.*ch.field);
            p.*ch.field = ch.values[scan == 0x4B ? (i + n - 1) % n : (i + 1) % n].first;
        } else if (scan == 0x1C || scan == 0x01) {
            if (!write_whole("CONTROL.PRF", &p, sizeof p)) {
                pc::dosc::printf("INSTALL: CONTROL.PRF cannot be written.\n");
                return 2;
            }
            if (scan == 0x1C && line == c.size()) return play(1);
            if (scan == 0x01 || line == c.size() + 1) {
                text_mode();
                return 0;
            }
        }
    }
}

int front_main(int argc, char** argv) {
    std::string name = pc::dos::program_path();
    name = name.substr(name.find_last_of('\\') + 1);
    for (char& ch : name) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (name == "INSTALL.COM" || name == "INSTALL.EXE") return install();
    int16_t mission = 1;
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') mission = int16_t(std::atoi(argv[1]));
    return play(mission);
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "v32front", front_main); }
