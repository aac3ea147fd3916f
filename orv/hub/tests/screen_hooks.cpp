// The library's program hooks for the screen tests: the music glue of the
// play module answers the fatal road, the entry does nothing.
#include <string>
#include <vector>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }
