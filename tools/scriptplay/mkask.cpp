// mkask OUT [-e N] [-t] [-L LANG] N=TEXT...: writes a message file. The
// messages after -L LANG are that language's (numbered n + 200 x LANG, 5
// as 2; default 0, French); -e puts N empty lines between the lines; -t
// writes the blanks of the texts as '~'.
//   mkask ALL.ASK 80="Configuration" -L 2 80="Requirements" 84="%d KB free"
#include "tools/scriptplay/ask_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkask OUT [-e N] [-t] [-L LANG] N=TEXT...\n");
        return 2;
    }
    AskOptions options;
    int language = 0;
    std::vector<AskMessage> messages;
    for (int i = 2; i < argc; ++i) {
        if ((!std::strcmp(argv[i], "-e") || !std::strcmp(argv[i], "-L")) && i + 1 < argc) {
            int v = std::atoi(argv[i + 1]);
            if (argv[i][1] == 'e')
                options.empty_lines = v;
            else
                language = v;
            ++i;
            continue;
        }
        if (!std::strcmp(argv[i], "-t")) {
            options.tildes = true;
            continue;
        }
        const char* eq = std::strchr(argv[i], '=');
        char* end = nullptr;
        long n = std::strtol(argv[i], &end, 10);
        if (!eq || end != eq || n < 0 || n > 999) {
            std::fprintf(stderr, "mkask: bad message %s (N=TEXT, N from 0 to 999)\n", argv[i]);
            return 2;
        }
        int number = ask_number(int(n), language);
        if (number > 999) {
            std::fprintf(stderr, "mkask: message %ld of language %d has no three-digit number\n", n, language);
            return 2;
        }
        messages.push_back({number, eq + 1});
    }
    if (!write_file(argv[1], build_ask(messages, options))) {
        std::fprintf(stderr, "mkask: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
