// mkv32song OUT SONG.txt...: writes a song file of the songs' texts (the
// statements of tools::song_from_text), one "SNG:" each.
// mkv32song OUT --build sounds|fighter|title: the build's own.
#include "tools/v32sim/sound_builder.h"

#include <cstdio>
#include <string>

using namespace tools;

// Gathers song blocks, either a named built-in set or one block per text file in argument order,
// and writes them together as one song file. The write comes last, so a text that cannot be read
// or parsed ends with status 1 and leaves OUT as it was.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkv32song OUT SONG.txt...\n       mkv32song OUT --build sounds|fighter|title\n");
        return 2;
    }
    std::vector<Bytes> blocks;
    if (std::string(argv[2]) == "--build" && argc == 4) {
        const std::string which = argv[3];
        // effect_songs() already gives a list of blocks; the other two give a single block each,
        // which the braces turn into a list of one.
        if (which == "sounds") blocks = effect_songs();
        else if (which == "fighter") blocks = {fighter_song()};
        else if (which == "title") blocks = {title_song()};
        else {
            std::fprintf(stderr, "mkv32song: no song set %s\n", argv[3]);
            return 2;
        }
    } else {
        for (int i = 2; i < argc; ++i) {
            Bytes text;
            if (!read_file(argv[i], text)) {
                std::fprintf(stderr, "mkv32song: cannot read %s\n", argv[i]);
                return 1;
            }
            // Declared inside the loop so that no statement or error of one text carries over into
            // the next.
            Song s;
            std::string error;
            if (!song_from_text(std::string(text.begin(), text.end()), &s, &error)) {
                std::fprintf(stderr, "mkv32song: %s: %s\n", argv[i], error.c_str());
                return 1;
            }
            blocks.push_back(song_block(s));
        }
    }
    if (!write_file(argv[1], song_file(blocks))) {
        std::fprintf(stderr, "mkv32song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
