// Writes the simulation's text resources (.STR): sections one after
// another, each its key line ("TEXT " + name + the number in four digits
// when it has one), a "[" line, the body's lines and a "]" line, every
// line ended by CR LF; then the ^Z that ends the text, unless asked not to.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct StrSection {
    int kind = 0;  // 0 TEXT, 1 GRAPH, 2 DATA
    std::string name;
    int number = -1;                 // -1: a key without digits
    std::vector<std::string> lines;  // the body, without line ends
};

// "TEXT MSG_0003", "DATA SATEL"; an unknown kind has no prefix.
std::string str_key(int kind, const std::string& name, int number = -1);
// A body's lines from a text whose lines end in LF or CR LF.
std::vector<std::string> str_lines(const std::string& text);
StrSection str_section(int kind, const std::string& name, int number, const std::string& body);
Bytes str_file(const std::vector<StrSection>& sections, bool end_mark = true);

}  // namespace tools
