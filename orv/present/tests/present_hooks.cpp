// The hooks the library calls, for the presentation's tests: the fixture's
// words, and a module entry that does nothing; the music glue, which these
// pieces link, is the fatal road's music hook.
#include "orvlib/tests/lib_fixture.h"

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest

int module_entry(int, char**) { return 0; }
