/*
 * Turns sections into one text and back-to-front checks nothing: str_lines splits a body into bare
 * lines, str_section stores them, and str_file puts every line end back as CR LF.
 */
#include "tools/orv/str_writer.h"

#include <cstdio>

namespace tools {

std::string str_key(int kind, const std::string& name, int number) {
    static const char* const prefix[3] = {"TEXT ", "GRAPH ", "DATA "};
    std::string key = kind >= 0 && kind <= 2 ? prefix[kind] : "";
    key += name;
    if (number != -1) {
        char digits[16];
        // Four digits are a minimum: 3 gives 0003, while 12345 keeps all five.
        std::snprintf(digits, sizeof digits, "%04d", number);
        key += digits;
    }
    return key;
}

std::vector<std::string> str_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // One CR before the LF belongs to the line end and goes with it.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    // A last line without an LF still counts, but a text ending in LF adds no empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

StrSection str_section(int kind, const std::string& name, int number, const std::string& body) {
    return {kind, name, number, str_lines(body)};
}

Bytes str_file(const std::vector<StrSection>& sections, bool end_mark) {
    std::string text;
    auto line = [&](const std::string& s) { text += s + "\r\n"; };
    for (const StrSection& s : sections) {
        line(str_key(s.kind, s.name, s.number));
        line("[");
        for (const std::string& l : s.lines) line(l);
        line("]");
    }
    Bytes out(text.begin(), text.end());
    // 26 is the ^Z character.
    if (end_mark) out.push_back(26);
    return out;
}

}  // namespace tools
