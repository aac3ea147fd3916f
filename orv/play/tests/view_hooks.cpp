// The library's hooks for the view's test programs.
#include <string>
#include <vector>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }
