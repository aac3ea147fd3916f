// The program hooks the library calls, for the library's unit tests: the
// entry words, and the text screen of a fatal error taken on the second
// call of the music hook (while the error waits for TAB).
#include "lib_fixture.h"

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest

int module_entry(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) libtest::entry_words.push_back(argv[i]);
    return 0;
}

void mus_error_hook(int16_t, const char*) {
    if (++libtest::mus_hook_calls == 2 && !libtest::screen_file.empty()) {
        std::string error;
        pc::write_text_capture(libtest::screen_file, 437, &error);
    }
}
