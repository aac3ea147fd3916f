/*
 * Joins decimal numbers and their separators into one byte buffer, whatever the count of numbers.
 */
#include "tools/orv/atter_writer.h"

namespace tools {

Bytes build_atter(const std::vector<int32_t>& numbers, const std::vector<Bytes>& separators) {
    Bytes out;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string text = std::to_string(numbers[i]);
        out.insert(out.end(), text.begin(), text.end());
        // Three numbers with two separators take separators 0, 1 and 1.
        const Bytes sep = separators.empty() ? Bytes{' '} : separators[i < separators.size() ? i : separators.size() - 1];
        out.insert(out.end(), sep.begin(), sep.end());
    }
    return out;
}

}  // namespace tools
