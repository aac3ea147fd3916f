// The stand-in for the setup program of the demonstrations (SETUP.EXE
// beside the player, reached through a link file). The real one is
// outside the system; this one does what the player expects of it:
//   - with the word _SET_ (the player found no MDO.CFG): writes a default
//     MDO.CFG (automatic sound, input not decided, VGA, French) and starts
//     the player again with the words it got; the player is the program
//     beside it (*.EXE, then *.COM in the current directory) whose link
//     names the host program scriptplay;
//   - otherwise (INSTALL:n from a script that chose to install, or any
//     other start): text mode, and on the last two rows how it was
//     started; then it waits for a key, as the set-up program it stands
//     in for waits for the user, and ends with exit code 0:
//       SETUP C:\GAME\SETUP.EXE IN C:\GAME
//       TAIL [ CALL=C:\GAME\GAME.EXE INSTALL:3 INSTLOAD ]
//     Keys typed before the page appeared do not end it.
#include "scriptplay/script/boot.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

void put_row(uint32_t row, const std::string& line) {
    for (uint32_t col = 0; col < 80; ++col) {
        uint8_t* cell = pc::mem_at(0xB8000u + row * 160u + col * 2u);
        cell[0] = col < line.size() ? uint8_t(line[col]) : ' ';
        cell[1] = 0x07;
    }
}

bool write_default_config() {
    ConfigRecord r{0, CFG_LENGTH, SND_AUTO, 0, 2, 0xFFFF, 0xFFFF, 19, 0, {0, 0}, 0, 0};
    uint16_t h = 0, done = 0;
    if (pc::dos::create("MDO.CFG", 0, &h) != 0) return false;
    pc::dos::write(h, &r, sizeof r, &done);
    pc::dos::close(h);
    return done == sizeof r;
}

// The first program of the current directory that links to the player.
std::string find_player() {
    for (const char* pattern : {"*.EXE", "*.COM"}) {
        pc::dos::Dta dta{};
        for (int err = pc::dos::find_first(pattern, 0, &dta); err == 0; err = pc::dos::find_next(&dta)) {
            uint16_t h = 0, done = 0;
            if (pc::dos::open(dta.name, 0, &h) != 0) continue;
            char bytes[pc::kLinkMaxBytes];
            pc::dos::read(h, bytes, sizeof bytes, &done);
            pc::dos::close(h);
            std::string program;
            if (pc::parse_link(std::string(bytes, done), &program) && program == "scriptplay") return dta.name;
        }
    }
    return "";
}

int setup_main(int argc, char** argv) {
    bool set = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "_SET_") == 0) set = true;
    if (set) {
        if (!write_default_config()) {
            pc::dosc::printf("SETUP: MDO.CFG cannot be written.\n");
            return 1;
        }
        const std::string player = find_player();
        if (player.empty()) {
            pc::dosc::printf("SETUP: no player beside it.\n");
            return 1;
        }
        std::vector<std::string> words = {player};
        for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
        pc::dos::exec(player.c_str(), words);
        pc::dosc::printf("SETUP: %s cannot be started.\n", player.c_str());
        return 1;
    }
    std::string dir;
    pc::dos::getcwd(0, &dir);
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    put_row(23, "SETUP " + pc::dos::program_path() + " IN " + char('A' + pc::dos::current_drive()) + ":\\" + dir);
    put_row(24, "TAIL [" + pc::dos::command_tail() + "]");
    put_row(21, "The set-up stand-in: a key ends it.");
    while (pc::dosc::kbhit()) pc::dosc::getch();
    pc::dosc::getch();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "setup_stand_in", setup_main); }
