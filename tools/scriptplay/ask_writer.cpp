/*
 * Builds a message file in memory in two steps: ask_add_language renumbers one language's messages
 * and appends them to a list that may already hold others, then build_ask writes that list in the
 * order given, unsorted.
 */
#include "tools/scriptplay/ask_writer.h"

#include <cstdio>

namespace tools {

int ask_number(int n, int language) { return n + (language == 5 ? 400 : 200 * language); }

void ask_add_language(std::vector<AskMessage>& out, int language,
                      const std::vector<AskMessage>& messages) {
    for (const AskMessage& m : messages) out.push_back({ask_number(m.number, language), m.text});
}

Bytes build_ask(const std::vector<AskMessage>& messages, const AskOptions& options) {
    Bytes out;
    for (size_t i = 0; i < messages.size(); ++i) {
        char head[8];
        // The buffer holds three digits, the blank and the terminator; the modulo brings 1080,
        // say, down to "080 ", and the terminator is not copied.
        std::snprintf(head, sizeof head, "%03d ", messages[i].number % 1000);
        out.insert(out.end(), head, head + 4);
        for (char c : messages[i].text) out.push_back(uint8_t(options.tildes && c == ' ' ? '~' : c));
        bool last = i + 1 == messages.size();
        if (last && !options.last_line_end) break;
        out.push_back('\r');
        out.push_back('\n');
        if (last) break;
        for (int e = 0; e < options.empty_lines; ++e) {
            out.push_back('\r');
            out.push_back('\n');
        }
    }
    return out;
}

} // namespace tools
