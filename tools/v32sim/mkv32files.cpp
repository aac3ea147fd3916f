// mkv32files: the flight simulator's small files.
//   mkv32files control OUT CAMPAIGN VIDEO SOUND EFFECTS MUSIC JOYSTICK MOUSE
//   mkv32files simin OUT PLAY MISSION UNLIMITED LEVEL INVULNERABLE SKIP [FLAGS]
//       FLAGS: up to 25 digits, one campaign flag each ("0110...")
//   mkv32files diskmap OUT DISK...   byte i the disk of volume i (128: none)
//   mkv32files simout FILE            prints a SIM.OUT
//   mkv32files colourset OUT N...      the panel colour set: 57 numbers 0..255
//   mkv32files snd OUT R...            snd.dat: 22 effect ranges 0..65535
//   mkv32files player OUT NAME         player.dat: the pilot's name (at most 88 characters)
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/volume_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tools;

namespace {
// Builds one small file per run, or prints one. main picks a branch by the first word and the
// argument count, passes the numeric arguments through number() and leaves the finished bytes in
// out, which the one write at the end stores under argv[2]. A wrong count or a number out of range
// goes to usage() before anything is written. The simout branch runs the other way: it reads
// argv[2], prints it and returns without reaching the write.
bool number(const char* s, long lo, long hi, long* v) {
    char* end;
    *v = std::strtol(s, &end, 0);
    // The word must hold a number and nothing after it: "12x" fails on *end and an empty word on
    // end == s. *v is overwritten even when the answer is false.
    return end != s && !*end && *v >= lo && *v <= hi;
}
// Gives back the exit status 2, so main can print the text and leave in one statement.
int usage() {
    std::fprintf(stderr,
                 "usage: mkv32files control OUT CAMPAIGN VIDEO SOUND EFFECTS MUSIC JOYSTICK MOUSE\n"
                 "       mkv32files simin OUT PLAY MISSION UNLIMITED LEVEL INVULNERABLE SKIP [FLAGS]\n"
                 "       mkv32files diskmap OUT DISK...\n"
                 "       mkv32files simout FILE\n"
                 "       mkv32files colourset OUT N...   (57 numbers)\n"
                 "       mkv32files snd OUT R...         (22 ranges)\n"
                 "       mkv32files player OUT NAME      (at most 88 characters)\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string what = argv[1];
    Bytes out;
    long v;
    // argc also counts the program, the word and OUT, so seven values make 10 and the first is
    // argv[3].
    if (what == "control" && argc == 10) {
        uint8_t b[7];
        for (int i = 0; i < 7; ++i) {
            if (!number(argv[3 + i], 0, 255, &v)) return usage();
            b[i] = uint8_t(v);
        }
        // Filled by position: the members of ControlPrefs must stay in the order of the command
        // line, CAMPAIGN first and MOUSE last.
        ControlPrefs p{b[0], b[1], b[2], b[3], b[4], b[5], b[6]};
        out = control_prefs_file(p);
    } else if (what == "simin" && (argc == 9 || argc == 10)) {
        // The braces initialise the whole record, so campaign flags beyond a short or absent FLAGS
        // keep their initial value.
        SimInRecord r{};
        int16_t words[5];
        for (int i = 0; i < 5; ++i) {
            if (!number(argv[3 + i], -32768, 32767, &v)) return usage();
            words[i] = int16_t(v);
        }
        r.play_mode = words[0];
        r.mission = words[1];
        r.unlimited_stores = words[2];
        r.level = words[3];
        r.invulnerable = words[4];
        // SKIP is parsed apart from the five words before it because it is stored in a byte, with
        // the range 0 to 255.
        if (!number(argv[8], 0, 255, &v)) return usage();
        r.skip_briefing = uint8_t(v);
        if (argc == 10) {
            size_t n = std::strlen(argv[9]);
            // The length is checked first because it bounds the writes into campaign_flags. "0110"
            // sets flags 0 to 3 to 0, 1, 1, 0.
            if (n > SIM_FLAGS) return usage();
            for (size_t i = 0; i < n; ++i) r.campaign_flags[i] = uint8_t(argv[9][i] - '0');
        }
        out = sim_in_file(r);
    } else if (what == "diskmap" && argc >= 4) {
        std::vector<uint8_t> disks;
        // The position is the volume number: "1 128 2" puts volume 0 on disk 1, volume 1 on none
        // and volume 2 on disk 2.
        for (int i = 3; i < argc; ++i) {
            if (!number(argv[i], 0, 255, &v)) return usage();
            disks.push_back(uint8_t(v));
        }
        out = disk_map(disks);
    } else if (what == "colourset" && argc == 3 + int(PANEL_COLOUR_SET)) {
        std::vector<int> numbers;
        for (int i = 3; i < argc; ++i) {
            if (!number(argv[i], 0, 255, &v)) return usage();
            numbers.push_back(int(v));
        }
        out = panel_colour_set_file(numbers);
    } else if (what == "snd" && argc == 3 + int(SOUND_RANGES)) {
        std::vector<uint16_t> ranges;
        for (int i = 3; i < argc; ++i) {
            if (!number(argv[i], 0, 65535, &v)) return usage();
            ranges.push_back(uint16_t(v));
        }
        out = sound_ranges_file(ranges);
    } else if (what == "player" && argc == 4) {
        if (std::strlen(argv[3]) > PLAYER_NAME_MAX) return usage();
        out = player_file(argv[3]);
    } else if (what == "simout" && argc == 3) {
        Bytes file;
        SimOut s;
        // The parse runs only when the read succeeded; both failures give the same message.
        if (!read_file(argv[2], file) || !read_sim_out(file, &s)) {
            std::fprintf(stderr, "mkv32files: %s is no SIM.OUT\n", argv[2]);
            return 1;
        }
        std::printf("score %d\nresult %u\nkills", int(s.record.score), unsigned(s.record.result));
        for (int k = 0; k < 8; ++k) std::printf(" %u", unsigned(s.record.kills[k]));
        std::printf("\nflags ");
        // Printed without spaces, so flags of 0 to 9 come out in the form simin takes as FLAGS.
        for (uint8_t f : s.record.campaign_flags) std::printf("%u", unsigned(f));
        std::printf("\nlines %u, %u bytes\n", unsigned(s.record.line_count), unsigned(s.record.text_bytes));
        for (const std::string& l : s.lines) std::printf("%s\n", l.c_str());
        // Must return here: argv[2] is the input in this branch, and the write below would replace
        // it with the empty out.
        return 0;
    } else {
        return usage();
    }
    if (!write_file(argv[2], out)) {
        std::fprintf(stderr, "mkv32files: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
