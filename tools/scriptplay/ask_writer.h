// Writes the script player's message files (ALL.ASK, INSTALL.ASK): CR LF
// lines "NNN text", the number in three digits and one blank before the
// text, optional empty lines between them, blanks in the texts written as
// '~' when asked. A message n of language L gets the number n + 200 x L
// (American English, 5, shares British English's n + 400). The file ends
// with the last line's CR LF: its last byte is the reader's end marker.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct AskMessage {
    int number;        // 0 to 999, as the file holds it
    std::string text;  // code-page bytes
};

struct AskOptions {
    int empty_lines = 0;   // CR LF pairs after every line
    bool tildes = false;   // blanks of the texts written as '~'
    bool last_line_end = true;  // false: the last line without its CR LF
};

// The number message n of language L is filed under.
int ask_number(int n, int language);
// Appends the messages {n, text} of a language with their numbers.
void ask_add_language(std::vector<AskMessage>& out, int language,
                      const std::vector<AskMessage>& messages);
Bytes build_ask(const std::vector<AskMessage>& messages, const AskOptions& options = {});

} // namespace tools
