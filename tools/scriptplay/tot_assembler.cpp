/*
 * Turns script text into the bytes of a program file and its side files. The source is first cut
 * into lines of words; one pass over them grows the code and collects texts, resources, pictures
 * and external items, and a layout step at the end places everything and fills in label offsets.
 * Blocks and commands call each other for nested bodies and share one line cursor, which they
 * leave on the last line they used. Label offsets are noted as places to patch, since a label may
 * come after its use. The first error wins and travels up as false.
 */
#include "tools/scriptplay/tot_assembler.h"

#include "tools/orv/song_builder.h"
#include "tools/scriptplay/stk_writer.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace tools {

namespace {

using Words = std::vector<std::string>;

// Writes the low 16 bits, low byte first; higher bits are dropped and a negative number comes out
// in two's complement, so -1 is FF FF.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Overwrites bytes that must exist already: headers and table entries are sized first and filled
// in once their values are known.
void set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void set32(Bytes& b, size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

// Blank-separated words; a quoted string is one word (quotes kept).
bool split(const std::string& line, Words* out, std::string* error) {
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // Two slashes start a comment only at the start of a word: in a//b or inside quotes they
        // are kept.
        if (line.compare(i, 2, "//") == 0) break;
        size_t j = i;
        if (line[i] == '"') {
            ++j;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            // A backslash takes the character after it along, so an escaped quote does not close
            // the string. A backslash at the very end steps past the line, which is why the test
            // is >= and counts as unterminated.
            if (j >= line.size()) {
                *error = "unterminated string";
                return false;
            }
            // The closing quote belongs to the word. Text right behind it, as in "a"b, becomes a
            // word of its own.
            ++j;
        } else {
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        }
        out->push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

// Accepts a word that is a number from end to end: decimal, 0x hexadecimal or, with a leading 0,
// octal, so 010 is 8. The first character, or the one behind a minus, must be a digit; that keeps
// out +5 and leading blanks, which strtoll takes. v may be changed even when the answer is false.
bool number(const std::string& w, long long* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(w.c_str(), &end, 0);
    return *end == 0 && (std::isdigit(uint8_t(w[0])) || (w.size() > 1 && w[0] == '-' && std::isdigit(uint8_t(w[1]))));
}

// Drops the quotes and resolves escapes: n, r, 0 and xNN have a meaning, any other escaped
// character stands for itself, so an escaped quote gives a quote. The result may hold zero bytes
// and has no closing NUL; callers add one where the format has it.
Bytes unquote(const std::string& w) {
    Bytes b;
    for (size_t i = 1; i + 1 < w.size(); ++i) {
        char c = w[i];
        if (c == '\\' && i + 2 < w.size()) {
            char n = w[++i];
            if (n == 'n') c = '\n';
            else if (n == 'r') c = '\r';
            else if (n == '0') c = 0;
            else if (n == 'x' && i + 2 < w.size()) {
                c = char(std::strtol(w.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else c = n;
        }
        b.push_back(uint8_t(c));
    }
    return b;
}

// Encodes expression words as tokens in the order written. It does not check that operands and
// operators alternate or that brackets pair up, and it adds no end token; whoever calls it decides
// whether 99 follows. After a failure out holds the tokens up to the bad word.
struct Expr {
    Bytes out;
    std::string error;

    bool word(const Words& ws, size_t& i) {
        const std::string& w = ws[i];
        static const std::map<std::string, uint8_t> ops = {
            {"neg", 1}, {"+", 2}, {"-", 3}, {"|", 4}, {"*", 5}, {"/", 6}, {"%", 7}, {"&", 8},
            {"(", 9}, {")", 10}, {"not", 11}, {"]", 12}, {"#", 13}, {"or", 30}, {"and", 31},
            {"<", 32}, {"<=", 33}, {">", 34}, {">=", 35}, {"==", 36}, {"!=", 37}};
        static const std::map<std::string, uint8_t> funcs = {{"sqrt", 0}, {"sq", 5}, {"abs", 7}, {"rnd", 10}};
        long long v = 0;
        // An opening index bracket has no token; the closing one is written as 12.
        if (w == "[") return true;
        if (auto it = ops.find(w); it != ops.end()) {
            out.push_back(it->second);
            return true;
        }
        if (auto it = funcs.find(w); it != funcs.end()) return function(ws, i, it->second);
        if (w.rfind("fn:", 0) == 0) return function(ws, i, uint8_t(std::strtol(w.c_str() + 3, nullptr, 0)));
        if (w[0] == '"') {
            out.push_back(22);
            Bytes s = unquote(w);
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
            return true;
        }
        // A number takes the shortest form it fits: 5 is token 21 and one byte, 300 is token 20
        // with 2C 01, and 40000 needs the four bytes behind token 19. Beyond 32 bits the upper
        // part is cut off.
        if (number(w, &v)) {
            if (v >= -128 && v <= 127) {
                out.push_back(21);
                out.push_back(uint8_t(v));
            } else if (v >= -32768 && v <= 32767) {
                out.push_back(20);
                put16(out, uint32_t(v));
            } else {
                out.push_back(19);
                put16(out, uint32_t(v) & 0xFFFF);
                put16(out, uint32_t(v) >> 16);
            }
            return true;
        }
        size_t colon = w.find(':');
        if (colon == std::string::npos) return fail("unknown word " + w);
        std::string kind = w.substr(0, colon), rest = w.substr(colon + 1);
        static const std::map<std::string, uint8_t> imm = {{"i8", 21}, {"i16", 20}, {"i32", 19}, {"tok", 0}};
        static const std::map<std::string, uint8_t> refs = {{"v", 23}, {"w", 24}, {"s", 25}, {"h", 17}, {"b", 18}};
        static const std::map<std::string, uint8_t> arrays = {{"a8", 16}, {"a32", 26}, {"a16", 27}, {"as", 28}};
        // The prefix forces a width whatever the value, so i16:5 is token 20 with 5 0. tok:N
        // writes the bare byte N; the 0 in the table stands for no token in front.
        if (auto it = imm.find(kind); it != imm.end()) {
            if (!number(rest, &v)) return fail("bad number " + w);
            if (it->second) out.push_back(it->second);
            int bytes = it->second == 21 || it->second == 0 ? 1 : it->second == 20 ? 2 : 4;
            for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(uint64_t(v) >> (8 * k)));
            return true;
        }
        if (auto it = refs.find(kind); it != refs.end()) {
            if (!number(rest, &v)) return fail("bad reference " + w);
            out.push_back(it->second);
            put16(out, uint32_t(v));
            return true;
        }
        // An array has its dimensions behind a second colon: a16:100:3,4 becomes 27, the word 100,
        // the count 2, then 3 and 4. Dimensions are single bytes. The indexes are not part of this
        // word.
        if (auto it = arrays.find(kind); it != arrays.end()) {
            size_t c2 = rest.find(':');
            if (c2 == std::string::npos || !number(rest.substr(0, c2), &v)) return fail("bad array " + w);
            out.push_back(it->second);
            put16(out, uint32_t(v));
            std::vector<uint8_t> dims;
            std::stringstream ds(rest.substr(c2 + 1));
            std::string d;
            while (std::getline(ds, d, ',')) {
                long long dv = 0;
                if (!number(d, &dv)) return fail("bad dimension in " + w);
                dims.push_back(uint8_t(dv));
            }
            out.push_back(uint8_t(dims.size()));
            out.insert(out.end(), dims.begin(), dims.end());
            return true;
        }
        return fail("unknown word " + w);
    }
    bool function(const Words& ws, size_t& i, uint8_t code) {
        out.push_back(29);
        out.push_back(code);
        // The opening bracket must follow, but is stepped over and gets no token of its own: sqrt
        // ( 4 ) is 29 0, 21 4, and 10 for the closing bracket.
        if (i + 1 >= ws.size() || ws[i + 1] != "(") return fail("a function wants ( after it");
        ++i;
        return true;
    }
    bool fail(const std::string& e) {
        error = e;
        return false;
    }
    // Encodes the words from "from" up to but not including "to". word may move i forward, as a
    // function does over its bracket. An empty range succeeds and writes nothing.
    bool words(const Words& ws, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (!word(ws, i)) return false;
        return true;
    }
};

// Code with the places where label offsets go.
struct Code {
    Bytes b;
    // Where in b a label's offset goes, as a position and the label's name. Two zero bytes hold
    // the place until run has seen all labels.
    std::vector<std::pair<size_t, std::string>> fix;
    // Positions in c count from its own start, so they are raised by the present size of b; this
    // has to happen before the bytes are added. A place at 1 in a block appended behind 8 bytes
    // becomes 9.
    void append(const Code& c) {
        for (const auto& f : c.fix) fix.emplace_back(f.first + b.size(), f.second);
        b.insert(b.end(), c.b.begin(), c.b.end());
    }
};

struct Assembler {
    // lines holds just the lines with words on them and line_no their numbers in the source, index
    // for index. at is the cursor that the statement and command readers share.
    std::vector<Words> lines;
    std::vector<int> line_no;
    size_t at = 0;
    std::string error;
    TotFiles* f = nullptr;

    bool fail(const std::string& e) {
        // The first message stays: an inner reader names the exact word, and the general message
        // its caller adds on the way out is ignored. The result is false so that callers can
        // return it directly.
        if (error.empty()) error = "line " + std::to_string(at < line_no.size() ? line_no[at] : 0) + ": " + e;
        return false;
    }

    // Encodes a range of words and, unless end is false, closes them with 99. Plain variable
    // references are written with end false. The end token goes in even for an empty range, which
    // then is the single byte 99.
    bool expr(const Words& w, size_t from, size_t to, Bytes* out, bool end = true) {
        Expr e;
        if (!e.words(w, from, to)) return fail(e.error);
        out->insert(out->end(), e.out.begin(), e.out.end());
        if (end) out->push_back(99);
        return true;
    }
    size_t find(const Words& w, const std::string& s, size_t from = 0) {
        for (size_t i = from; i < w.size(); ++i)
            if (w[i] == s) return i;
        return w.size();
    }

    // The commands of a block up to its closing }; at is on the line after
    // the opening one and ends on the closing line.
    bool block(Code* out, uint8_t type = 1) {
        // The commands are collected before anything is written, because their count and length
        // stand in front of them.
        std::vector<Code> cmds;
        for (;;) {
            if (++at >= lines.size()) return fail("a block is not closed");
            const Words& w = lines[at];
            if (w[0] == "}") break;
            Code c;
            if (!command(&c)) return false;
            cmds.push_back(c);
        }
        // Counts of more than 255 go on with FFh and a new count.
        Code body;
        size_t i = 0, left = cmds.size();
        // 300 commands give a first count of 255, then 254 commands, FFh, the new count 46 and the
        // other 46. Exactly 255 commands need no continuation: the count is the same 255, but no
        // FFh is put in.
        uint8_t first = uint8_t(left > 255 ? 255 : left);
        while (left > 0) {
            size_t run = left > 255 ? 254 : left;
            for (size_t k = 0; k < run; ++k) body.append(cmds[i++]);
            left -= run;
            if (left > 0) {
                body.b.push_back(0xFF);
                body.b.push_back(uint8_t(left > 255 ? 255 : left));
            }
        }
        out->b.push_back(type);
        out->b.push_back(first);
        // The length counts its own two bytes and what follows, not the type and the count: an
        // empty block has 2.
        put16(out->b, uint32_t(body.b.size() + 2));
        out->append(body);
        return true;
    }

    bool opens(const Words& w) { return !w.empty() && w.back() == "{"; }

    static bool hex_byte(const std::string& s, long long* v) {
        // Base 16 without a prefix, one byte: D3 passes, 100 and -1 do not.
        char* end = nullptr;
        *v = std::strtoll(s.c_str(), &end, 16);
        return !s.empty() && *end == 0 && *v >= 0 && *v <= 255;
    }

    // Words separated by ";" from word i on.
    std::vector<std::pair<size_t, size_t>> parts(const Words& w, size_t i) {
        std::vector<std::pair<size_t, size_t>> out;
        size_t s = i;
        // k runs one past the last word so that the last part is closed like the others. Empty
        // parts are left out: a ; ; b gives two.
        for (size_t k = i; k <= w.size(); ++k)
            if (k == w.size() || w[k] == ";") {
                if (k > s) out.emplace_back(s, k);
                s = k + 1;
            }
        return out;
    }

    bool word16(const std::string& s, Bytes* out) {
        long long v = 0;
        if (!number(s, &v) || v < -32768 || v > 65535) return fail("bad word " + s);
        put16(*out, uint32_t(v));
        return true;
    }

    // Operands of a command, separated by ";": word N (u16), byte N, hex
    // AA BB ..., fill BYTE COUNT, ref REF (a variable reference), text "..." (the bytes and
    // a NUL), or an expression with its end token.
    bool items(const Words& w, size_t from, Bytes* out) {
        // word, byte, fill and text count as keywords when the part has the right number of words.
        // Otherwise the part goes on to the expression reader, which does not know the keyword and
        // so reports the error.
        for (auto& p : parts(w, from)) {
            const std::string& f = w[p.first];
            long long v = 0;
            if (f == "word" && p.second - p.first == 2) {
                if (!word16(w[p.first + 1], out)) return false;
            } else if (f == "byte" && p.second - p.first == 2) {
                if (!number(w[p.first + 1], &v) || v < -128 || v > 255) return fail("bad byte " + w[p.first + 1]);
                out->push_back(uint8_t(v));
            } else if (f == "fill" && p.second - p.first == 3) {
                long long b = 0, n = 0;
                if (!number(w[p.first + 1], &b) || !number(w[p.first + 2], &n)) return fail("fill BYTE COUNT");
                out->insert(out->end(), size_t(n), uint8_t(b));
            } else if (f == "hex") {
                for (size_t i = p.first + 1; i < p.second; ++i)
                    out->push_back(uint8_t(std::strtol(w[i].c_str(), nullptr, 16)));
            } else if (f == "ref") {
                if (!expr(w, p.first + 1, p.second, out, false)) return false;
            } else if (f == "text" && p.second - p.first == 2 && w[p.first + 1][0] == '"') {
                Bytes s = unquote(w[p.first + 1]);
                out->insert(out->end(), s.begin(), s.end());
                out->push_back(0);
            } else if (!expr(w, p.first, p.second, out)) {
                return false;
            }
        }
        return true;
    }
    // op XX ITEMS: any command byte with its operands.
    bool op(const Words& w, size_t from, Code* c) {
        long long b = 0;
        if (w.size() < 2 || !hex_byte(w[1], &b)) return fail("op XX ITEMS");
        c->b.push_back(uint8_t(b));
        return items(w, from, &c->b);
    }

    // The sub-operations' operand forms:
    //   xop 10|11|32|35 EXPR        xop 37 REF ; REF
    //   xop 48 N W W W W            xop 49 N             xop 65 K N
    //   xop 64 "NAME" FLAGS         xop 64 = EXPR ; FLAGS (bit 7, then a string expression)
    //   xop 66 ITEM ; ITEM ...      (s: and as: references push the whole string variable)
    //   xop 67 REF ; REF ...        xop N (any other: the number alone)
    //   xop 128 WORD EXPR ; EXPR    xop 129 EXPR ; x 6   xop 130 EXPR ; EXPR
    //   xop 131 STR ; EXPR x 8      xop 132 STR ; REF x 5   xop 133 STR
    //   layers and objects: see the header
    bool xop(const Words& w, Code* c) {
        // Writes FEh and the number, then the operands in the form the number calls for. Bytes
        // written before an error do not matter, since the error ends the whole assembly. A number
        // without a case of its own stands alone; operands for it have to be written with cmd.
        long long n = 0;
        if (w.size() < 2 || !number(w[1], &n) || n < 0 || n > 255) return fail("xop N ...");
        c->b.push_back(0xFE);
        c->b.push_back(uint8_t(n));
        Bytes& b = c->b;
        switch (n) {
        case 10: case 11: case 32: case 35:
            return expr(w, 2, w.size(), &b);
        case 37: {
            auto p = parts(w, 2);
            if (p.size() != 2) return fail("xop 37 REF ; REF");
            return expr(w, p[0].first, p[0].second, &b, false) && expr(w, p[1].first, p[1].second, &b, false);
        }
        case 48: case 49: case 65: {
            size_t want = n == 48 ? 5 : n == 49 ? 1 : 2;
            if (w.size() != 2 + want) return fail("xop " + std::to_string(n) + " wants " + std::to_string(want) + " words");
            for (size_t i = 2; i < w.size(); ++i)
                if (!word16(w[i], &b)) return false;
            return true;
        }
        case 64: {
            long long flags = 0;
            if (w.size() >= 5 && w[2] == "=") {
                auto p = parts(w, 3);
                if (p.size() != 2 || p[1].second - p[1].first != 1 || !number(w[p[1].first], &flags))
                    return fail("xop 64 = EXPR ; FLAGS");
                // 80h in the place of the length byte announces an expression. That is why a
                // counted name stops at 127: a longer one would set the same bit.
                b.push_back(0x80);
                if (!expr(w, p[0].first, p[0].second, &b)) return false;
            } else {
                if (w.size() != 4 || w[2][0] != '"' || !number(w[3], &flags)) return fail("xop 64 \"NAME\" FLAGS");
                Bytes s = unquote(w[2]);
                if (s.size() > 127) return fail("a counted name holds at most 127 characters");
                b.push_back(uint8_t(s.size()));
                b.insert(b.end(), s.begin(), s.end());
            }
            b.push_back(uint8_t(flags));
            return true;
        }
        case 66: case 67: {
            auto p = parts(w, 2);
            if (p.size() > 255) return fail("at most 255 items");
            b.push_back(uint8_t(p.size()));
            for (auto& it : p) {
                const std::string& first = w[it.first];
                // In 66 the byte 99 follows every item, a string reference as well as a number; in
                // 67 the references stand without it. The count byte in front comes from the
                // parts, so empty parts do not count.
                bool string_var = first.rfind("s:", 0) == 0 || first.rfind("as:", 0) == 0;
                if (n == 67 || string_var) {
                    if (!expr(w, it.first, it.second, &b, false)) return false;
                    if (n == 66) b.push_back(99);  // the byte behind a string reference
                } else if (!expr(w, it.first, it.second, &b)) {
                    return false;
                }
            }
            return true;
        }
        case 128: {
            // The word (mode, split rows << 8), the virtual width and height.
            if (w.size() < 4 || !word16(w[2], &b)) return fail("xop 128 WORD EXPR ; EXPR");
            auto p = parts(w, 3);
            if (p.size() != 2) return fail("xop 128 WORD EXPR ; EXPR");
            for (auto& it : p)
                if (!expr(w, it.first, it.second, &b)) return false;
            return true;
        }
        case 0: {
            // The item word, then the operands behind it as items (word,
            // byte, hex, expressions).
            if (w.size() < 3 || !word16(w[2], &b)) return fail("xop 0 ITEM ; ITEMS");
            return items(w, 3, &b);
        }
        case 1: case 2: {
            if (w.size() != 3 || !word16(w[2], &b)) return fail("xop " + std::to_string(n) + " WORD");
            return true;
        }
        case 16: case 26: {
            // The layer, for 26 the pieces' background words (bg W ...),
            // the description id, then per picture its rectangle-table
            // id, width, height and picture id.
            auto p = parts(w, 2);
            if (p.empty() || !expr(w, p[0].first, p[0].second, &b)) return fail("xop " + std::to_string(n) + " EXPR ; ...");
            size_t k = 1;
            if (n == 26) {
                // The words behind bg are counted without bg itself: bg 5 -1 writes 2, 5, -1.
                // Leaving bg out still writes a count of 0, since 26 has the field in both cases
                // and 16 does not.
                if (k < p.size() && w[p[k].first] == "bg") {
                    put16(b, uint32_t(p[k].second - p[k].first - 1));
                    for (size_t i = p[k].first + 1; i < p[k].second; ++i)
                        if (!word16(w[i], &b)) return false;
                    ++k;
                } else {
                    put16(b, 0);
                }
            }
            if (k >= p.size() || p[k].second - p[k].first != 1) return fail("xop " + std::to_string(n) + ": the description id");
            // In the source the description id comes before the pictures, in the output the number
            // of pictures comes before the id. So the id's place is kept, k moves on to the
            // pictures, and the parts left over are counted: 9 ; 1 8 4 3 gives 1, then 9, then the
            // four words.
            const size_t id = k++;
            put16(b, uint32_t(p.size() - k));
            if (!word16(w[p[id].first], &b)) return false;
            for (; k < p.size(); ++k) {
                if (p[k].second - p[k].first != 4) return fail("a picture is RECTS W H PICTURE");
                for (size_t i = p[k].first; i < p[k].second; ++i)
                    if (!word16(w[i], &b)) return false;
            }
            return true;
        }
        case 17: case 27: case 28: case 19: case 18: case 23: case 24: case 25: {
            // 17, 27: the layer; 28: layer ; piece; 19: flags ; three
            // objects ; start; 18: x ; y ; layer ; animation ; frame ;
            // flags (a word); 23: object ; x ; y ; 11 state bytes (c keeps
            // one); 24: layer ; animation ; 4 references; 25: object ; 4
            // references.
            const size_t want = n == 17 || n == 27 ? 1 : n == 28 ? 2 : n == 19 ? 5 : n == 18 ? 6 : n == 23 ? 14 : n == 24 ? 6 : 5;
            // The number of parts must match exactly, as a missing operand would shift the bytes
            // of the ones behind it. For 23 that is 3 operands and 11 state bytes, 14 in all.
            auto p = parts(w, 2);
            if (p.size() != want) return fail("xop " + std::to_string(n) + " wants " + std::to_string(want) + " items");
            for (size_t i = 0; i < p.size(); ++i) {
                if (n == 18 && i == 5) {
                    if (p[i].second - p[i].first != 1 || !word16(w[p[i].first], &b)) return fail("xop 18: the flags word");
                } else if (n == 23 && i >= 3 && p[i].second - p[i].first == 1 && w[p[i].first] == "c") {
                    // c is written as itself; its code is 99, so it reads like an expression of
                    // nothing but the end token.
                    b.push_back('c');
                } else if (!expr(w, p[i].first, p[i].second, &b, !((n == 24 && i >= 2) || (n == 25 && i >= 1)))) {
                    return false;
                }
            }
            return true;
        }
        case 29: case 82: case 84: case 85: case 86: {
            // 29: layers ; lists; 82: target x ; target y ; object; 84:
            // object; 85: object ; action ; pause rule; 86: object ; cell
            // x ; cell y ; action.
            const size_t want = n == 29 ? 2 : n == 82 || n == 85 ? 3 : n == 84 ? 1 : 4;
            auto p = parts(w, 2);
            if (p.size() != want) return fail("xop " + std::to_string(n) + " wants " + std::to_string(want) + " items");
            for (auto& it : p)
                if (!expr(w, it.first, it.second, &b)) return false;
            return true;
        }
        case 83: {
            auto p = parts(w, 2);
            if (p.size() != 3) return fail("xop 83 REF ; REF ; N");
            return expr(w, p[0].first, p[0].second, &b, false) && expr(w, p[1].first, p[1].second, &b, false) &&
                   expr(w, p[2].first, p[2].second, &b);
        }
        case 80: {
            // The grid's reference, the item id, then (unless the id is
            // FFFFh) the map's sounds: ids, or names after FFFFh.
            auto p = parts(w, 2);
            if (p.size() < 2 || p[1].second - p[1].first != 1) return fail("xop 80 REF ; ITEM ; SOUND ...");
            long long item = 0;
            if (!expr(w, p[0].first, p[0].second, &b, false) || !number(w[p[1].first], &item) ||
                !word16(w[p[1].first], &b))
                return fail("xop 80 REF ; ITEM ; SOUND ...");
            // -1 and 65535 are the same item after the cast. For it the count of sounds is left
            // out as well, so xop 80 v:4 ; -1 ends with FF FF.
            if (uint16_t(item) == 0xFFFF) return p.size() == 2 || fail("xop 80 with item FFFFh takes no sounds");
            put16(b, uint32_t(p.size() - 2));
            for (size_t k = 2; k < p.size(); ++k) {
                if (p[k].second - p[k].first != 1) return fail("a map sound is ID or \"NAME\"");
                const std::string& id = w[p[k].first];
                if (id[0] == '"') {
                    Bytes name = unquote(id);
                    // The name field is 9 bytes, filled up with zeros: STEP has five behind it. A
                    // name of 9 characters fills it and has no NUL.
                    if (name.size() > 9) return fail("a sound's name field holds 9 bytes");
                    put16(b, 0xFFFF);
                    name.resize(9, 0);
                    b.insert(b.end(), name.begin(), name.end());
                } else if (!word16(id, &b)) {
                    return false;
                }
            }
            return true;
        }
        case 20: {
            // x y width height count ; three references (x, y, state).
            auto p = parts(w, 2);
            if (p.size() != 4 || p[0].second - p[0].first != 5) return fail("xop 20 X Y W H COUNT ; REF ; REF ; REF");
            for (size_t i = p[0].first; i < p[0].second; ++i)
                if (!word16(w[i], &b)) return false;
            for (size_t i = 1; i < 4; ++i)
                if (!expr(w, p[i].first, p[i].second, &b, false)) return false;
            return true;
        }
        case 129: case 130: case 131: case 132: case 133: {
            // 129: six expressions; 130: two; 131: a string expression and
            // eight; 132: a string expression and five references; 133: a
            // string expression.
            const size_t want = n == 129 ? 6 : n == 130 ? 2 : n == 131 ? 9 : n == 132 ? 6 : 1;
            auto p = parts(w, 2);
            if (p.size() != want) return fail("xop " + std::to_string(n) + " wants " + std::to_string(want) + " items");
            for (size_t i = 0; i < p.size(); ++i)
                if (!expr(w, p[i].first, p[i].second, &b, !(n == 132 && i > 0))) return false;
            return true;
        }
        default:
            if (w.size() != 2) return fail("xop " + std::to_string(n) + " takes no operands here; use cmd FE ...");
            return true;
        }
    }

    // Tells a setting such as value=5 from the words of an expression. Letters must stand before
    // the =, so ==, <= and != do not pass, nor does v:1.
    static bool key_word(const std::string& x) {
        size_t eq = x.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        for (size_t i = 0; i < eq; ++i)
            if (!std::isalpha(uint8_t(x[i]))) return false;
        return true;
    }

    // input [wait=K] [timeout=T] [auto=A] [fallback=B] {  entry ...  }:
    // an input block; each entry line is followed by the handler blocks
    // its kind takes, as block { ... } lines.
    bool input(Code* out) {
        const Words& h = lines[at];
        std::map<std::string, long long> keys{{"wait", 0}, {"timeout", 0}, {"auto", 0}, {"fallback", 0}};
        for (size_t i = 1; i + 1 < h.size(); ++i) {
            size_t eq = h[i].find('=');
            long long v = 0;
            if (eq == std::string::npos || !keys.count(h[i].substr(0, eq)) || !number(h[i].substr(eq + 1), &v))
                return fail("input [wait=K] [timeout=T] [auto=A] [fallback=B] {");
            keys[h[i].substr(0, eq)] = v;
        }
        Code b;
        // Type 2, then the number of entries, 0 until the end of the loop, then the settings. Each
        // setting is cut to one byte.
        b.b = {2, 0, uint8_t(keys["wait"]), uint8_t(keys["timeout"]), 0, uint8_t(keys["auto"]),
               uint8_t(keys["fallback"]), 0};
        size_t n = 0;
        for (;;) {
            if (++at >= lines.size()) return fail("an input block is not closed");
            const Words& w = lines[at];
            if (w[0] == "}") break;
            if (w[0] != "entry") return fail("an input block holds entry lines and their blocks");
            int blocks = 0;
            if (!entry(w, &b, &blocks)) return false;
            // entry says how many handler blocks its kind has; they must follow on the next lines,
            // or the error names the number wanted. Appending them as Code keeps their label
            // places right.
            for (int k = 0; k < blocks; ++k) {
                if (++at >= lines.size() || lines[at][0] != "block" || !opens(lines[at]))
                    return fail("entry wants " + std::to_string(blocks) + " block(s) after it");
                Code hb;
                if (!block(&hb)) return false;
                b.append(hb);
            }
            ++n;
        }
        if (n > 255) return fail("at most 255 entries");
        // Known once the closing line is reached, so the byte at 1 is filled in now; it holds 255
        // at most.
        b.b[1] = uint8_t(n);
        out->append(b);
        return true;
    }

    // entry KIND [extra=X] rect X Y W H | erect EXPR ; EXPR ; EXPR ; EXPR ;
    //   then value=V result=R flags=F (kinds 1, 2, 20, 21), var=REF font=F
    //   back=C text=C (text fields) and answers "..." ... (kinds 5-8).
    bool entry(const Words& w, Code* b, int* blocks) {
        long long kind = 0;
        // 63 is the limit because bits 6 and 7 of the kind byte carry flags, set further down.
        if (w.size() < 3 || !number(w[1], &kind) || kind < 0 || kind > 63) return fail("entry KIND ...");
        size_t i = 2;
        long long extra = -1;
        if (w[i].rfind("extra=", 0) == 0) {
            if (!number(w[i].substr(6), &extra)) return fail("bad " + w[i]);
            ++i;
        }
        Bytes rect;
        bool exprs = false;
        if (i < w.size() && w[i] == "rect") {
            if (i + 4 >= w.size()) return fail("rect X Y W H");
            for (size_t k = 1; k <= 4; ++k)
                if (!word16(w[i + k], &rect)) return false;
            i += 5;
        } else if (i < w.size() && w[i] == "erect") {
            exprs = true;
            ++i;
            // Nothing encloses the fourth expression, so it ends at the first setting or at
            // answers: in 3 + 1 ; 4 value=5 the last expression is 4. An empty one is refused.
            for (int k = 0; k < 4; ++k) {
                size_t e = i;
                while (e < w.size() && w[e] != ";" && !key_word(w[e]) && w[e] != "answers") ++e;
                if (e == i) return fail("erect EXPR ; EXPR ; EXPR ; EXPR");
                if (!expr(w, i, e, &rect)) return false;
                i = e < w.size() && w[e] == ";" ? e + 1 : e;
            }
        } else {
            return fail("entry wants rect or erect");
        }
        std::map<std::string, long long> keys{{"value", 0}, {"result", 0}, {"flags", 0}, {"font", 0},
                                              {"back", 0}, {"text", 0}};
        Bytes ref, answers;
        for (; i < w.size(); ++i) {
            // answers takes the rest of the line, so settings have to stand before it. Each answer
            // is followed by a NUL, an empty one being a NUL alone.
            if (w[i] == "answers") {
                for (++i; i < w.size(); ++i) {
                    if (w[i][0] != '"') return fail("answers \"...\" ...");
                    Bytes a = unquote(w[i]);
                    answers.insert(answers.end(), a.begin(), a.end());
                    answers.push_back(0);
                }
                break;
            }
            size_t eq = w[i].find('=');
            std::string key = eq == std::string::npos ? "" : w[i].substr(0, eq);
            if (key == "var") {
                Words r{w[i].substr(eq + 1)};
                if (!expr(r, 0, 1, &ref, false)) return false;
                continue;
            }
            long long v = 0;
            // Without an = the key is empty, which is not in the map. A setting that the kind does
            // not use is accepted and not written.
            if (!keys.count(key) || !number(w[i].substr(eq + 1), &v)) return fail("bad entry word " + w[i]);
            keys[key] = v;
        }
        // Kind 2 with an extra byte gives 42h, kind 21 with expressions 95h. extra starts at -1,
        // so an extra byte of 0 still counts as given.
        b->b.push_back(uint8_t(kind | (exprs ? 0x80 : 0) | (extra >= 0 ? 0x40 : 0)));
        if (extra >= 0) b->b.push_back(uint8_t(extra));
        b->b.insert(b->b.end(), rect.begin(), rect.end());
        *blocks = 0;
        if (kind == 0 || kind == 11 || kind == 12) {
            // Six zero bytes fill the room that value, result and flags have in kinds 1, 2, 20 and
            // 21.
            b->b.insert(b->b.end(), 6, 0);
            *blocks = kind == 0 ? 2 : 1;
        } else if (kind == 1 || kind == 2 || kind == 20 || kind == 21) {
            put16(b->b, uint32_t(keys["value"]));
            put16(b->b, uint32_t(keys["result"]));
            put16(b->b, uint32_t(keys["flags"]));
            *blocks = kind == 1 ? 2 : 1;
        } else if (kind >= 3 && kind <= 10) {
            if (ref.empty()) return fail("a text field wants var=REF");
            b->b.insert(b->b.end(), ref.begin(), ref.end());
            put16(b->b, uint32_t(keys["font"]));
            b->b.push_back(uint8_t(keys["back"]));
            b->b.push_back(uint8_t(keys["text"]));
            // The length word counts the NULs: ab and c give 3 + 2 = 5. For these kinds it is
            // written even when there are no answers.
            if (kind >= 5 && kind <= 8) {
                put16(b->b, uint32_t(answers.size()));
                b->b.insert(b->b.end(), answers.begin(), answers.end());
            }
            *blocks = kind % 2 == 0 ? 1 : 0;
        }
        // Of the text fields the even kinds take a handler block. A kind in none of the groups,
        // such as 13, ends with its rectangle and has none.
        return true;
    }

    // item LEFT TOP RIGHT BOTTOM FILL {  ...  }: a text item; each line
    // a graphic entry (line|frame|rect X1 Y1 X2 Y2 COLOUR, or shape KIND
    // X1 Y1 X2 Y2) or a piece of the stream: at X Y, font F C (code 3),
    // colour C, style S [id=N] [area X1 X2 Y1 Y2], plain, under,
    // nounder, glyphs G ..., value FORMAT VAR [flow], "text", hex AA ....
    bool item(Bytes* out) {
        const Words& h = lines[at];
        if (h.size() != 7) return fail("item LEFT TOP RIGHT BOTTOM FILL {");
        // The lines may come in any order, while the output has the box, the shapes, the stream
        // and the value records one behind the other; so each part grows in its own buffer.
        Bytes b, shapes, stream, values;
        for (size_t i = 1; i <= 4; ++i)
            if (!word16(h[i], &b)) return false;
        long long v = 0;
        if (!number(h[5], &v)) return fail("bad fill " + h[5]);
        b.push_back(uint8_t(v));
        auto nums = [&](const Words& w, size_t from, size_t n, std::vector<long long>* o) {
            if (w.size() < from + n) return fail(w[0] + " wants " + std::to_string(n) + " numbers");
            for (size_t i = from; i < from + n; ++i) {
                long long x = 0;
                if (!number(w[i], &x)) return fail("bad number " + w[i]);
                o->push_back(x);
            }
            return true;
        };
        for (;;) {
            if (++at >= lines.size()) return fail("an item is not closed");
            const Words& w = lines[at];
            const std::string& k = w[0];
            std::vector<long long> n;
            if (k == "}") break;
            if (k == "line" || k == "frame" || k == "rect" || k == "shape") {
                const bool raw = k == "shape";
                if (!nums(w, 1, 5, &n)) return false;
                // The named shapes put their sort in the high four bits and the colour in the low
                // four: frame with colour 5 is 15h. shape gives the byte directly, as its first
                // number, which moves the coordinates on by one.
                const long long kind = raw ? n[0] : (k == "line" ? 0 : k == "frame" ? 0x10 : 0x20) | (n[4] & 15);
                const size_t c = raw ? 1 : 0;
                for (size_t i = 0; i < 4; ++i) put16(shapes, uint32_t(n[c + i]));
                shapes.push_back(uint8_t(kind));
            } else if (k == "at") {
                if (!nums(w, 1, 2, &n)) return false;
                stream.push_back(2);
                put16(stream, uint32_t(n[0]));
                put16(stream, uint32_t(n[1]));
            } else if (k == "font") {
                if (!nums(w, 1, 2, &n)) return false;
                stream.push_back(3);
                // Font 0 to 7 goes to bits 4 to 6 and colour 0 to 15 to the low bits, so font 2 9
                // is 29h. Larger numbers are masked.
                stream.push_back(uint8_t((n[0] & 7) << 4 | (n[1] & 15)));
            } else if (k == "colour") {
                if (!nums(w, 1, 1, &n)) return false;
                stream.push_back(4);
                stream.push_back(uint8_t(n[0]));
            } else if (k == "style") {
                if (!nums(w, 1, 1, &n)) return false;
                // Bits 7 and 6 say that an id and an area follow, so the style keeps six bits. On
                // the line the two may come in either order; the output has the id first. style 1
                // with both is C1h.
                long long style = n[0] & 0x3F, id = 0;
                std::vector<long long> area;
                for (size_t i = 2; i < w.size(); ++i) {
                    if (w[i].rfind("id=", 0) == 0 && number(w[i].substr(3), &id)) {
                        style |= 0x80;
                    } else if (w[i] == "area") {
                        if (!nums(w, i + 1, 4, &area)) return false;
                        style |= 0x40;
                        i += 4;
                    } else {
                        return fail("style S [id=N] [area X1 X2 Y1 Y2]");
                    }
                }
                stream.push_back(6);
                stream.push_back(uint8_t(style));
                if (style & 0x80) put16(stream, uint32_t(id));
                for (long long a : area) put16(stream, uint32_t(a));
            } else if (k == "plain" || k == "under" || k == "nounder") {
                stream.push_back(k == "plain" ? 7 : k == "under" ? 8 : 9);
            } else if (k == "glyphs") {
                if (w.size() < 2 || w.size() > 257 || !nums(w, 1, w.size() - 1, &n)) return fail("glyphs G ...");
                stream.push_back(10);
                stream.push_back(uint8_t(n.size()));
                for (long long g : n) put16(stream, uint32_t(g));
            } else if (k == "value") {
                if (!nums(w, 1, 2, &n)) return false;
                const bool flow = w.size() == 4 && w[3] == "flow";
                if (w.size() != 3 && !flow) return fail("value FORMAT VAR [flow]");
                // The stream gets a marker byte, while the format and the variable go to a record
                // of 23 bytes, zero elsewhere. Records follow the stream in the order of their
                // markers. Format 3 with flow puts 83h at byte 17 and the variable at 18.
                stream.push_back(0xBA);
                const size_t d = values.size();
                values.resize(d + 23, 0);
                values[d + 17] = uint8_t((n[0] & 0x7F) | (flow ? 0x80 : 0));
                set16(values, d + 18, uint32_t(n[1]));
            } else if (k[0] == '"' && w.size() == 1) {
                Bytes t = unquote(k);
                stream.insert(stream.end(), t.begin(), t.end());
            } else if (k == "hex") {
                for (size_t i = 1; i < w.size(); ++i) stream.push_back(uint8_t(std::strtol(w[i].c_str(), nullptr, 16)));
            } else {
                return fail("unknown item line " + k);
            }
        }
        b.insert(b.end(), shapes.begin(), shapes.end());
        // A shape begins with its X1 word, so FFFFh in that place ends the list; it is written
        // even when there are no shapes.
        put16(b, 0xFFFF);
        b.insert(b.end(), stream.begin(), stream.end());
        b.push_back(1);
        b.insert(b.end(), values.begin(), values.end());
        *out = b;
        return true;
    }

    bool command(Code* c) {
        const Words& w = lines[at];
        const std::string& k = w[0];
        if (k == "assign") {
            size_t eq = find(w, "=");
            if (eq >= w.size()) return fail("assign wants =");
            c->b.push_back(0x90);
            if (!expr(w, 1, eq, &c->b, false)) return false;
            std::vector<std::pair<size_t, size_t>> values;
            size_t s = eq + 1;
            for (size_t i = s; i <= w.size(); ++i)
                if (i == w.size() || w[i] == ";") {
                    values.emplace_back(s, i);
                    s = i + 1;
                }
            // A single value follows the target directly. With more, 99 and their number come
            // between: v:1 = 1 ; 2 gives 90h, the reference, 99, 2 and the two closed values.
            if (values.size() > 1) {
                c->b.push_back(99);
                c->b.push_back(uint8_t(values.size()));
            }
            for (auto& v : values)
                if (!expr(w, v.first, v.second, &c->b)) return false;
            return true;
        }
        if (k == "if") {
            if (!opens(w)) return fail("if wants {");
            c->b.push_back(0x80);
            if (!expr(w, 1, w.size() - 1, &c->b)) return false;
            Code then;
            if (!block(&then)) return false;
            c->append(then);
            // block leaves the cursor on its closing line, and the rest of that line tells how the
            // if goes on. One byte follows the block in each form: Cx when an else comes, another
            // value when not, 00 by default.
            const Words& close = lines[at];
            long long marker = 0;
            if (close.size() >= 3 && close[1].rfind("else", 0) == 0 && close[2] == "{") {
                marker = 0xC0;
                if (close[1].size() > 5 && (close[1][4] != ':' || !hex_byte(close[1].substr(5), &marker) ||
                                            (marker >> 4) != 0xC))
                    return fail("else:XX wants a marker byte CX");
                c->b.push_back(uint8_t(marker));
                Code other;
                if (!block(&other)) return false;
                c->append(other);
            } else if (close.size() == 2 && close[1].rfind("marker:", 0) == 0) {
                if (!hex_byte(close[1].substr(7), &marker) || (marker >> 4) == 0xC)
                    return fail("marker:XX wants a byte that announces no else");
                c->b.push_back(uint8_t(marker));
            } else if (close.size() == 1) {
                c->b.push_back(0x00);
            } else {
                return fail("an if ends with }, } marker:XX, } else { or } else:CX {");
            }
            return true;
        }
        if (k == "while") {
            if (!opens(w)) return fail("while wants {");
            c->b.push_back(0x70);
            if (!expr(w, 1, w.size() - 1, &c->b)) return false;
            Code body;
            if (!block(&body)) return false;
            c->append(body);
            return true;
        }
        if (k == "repeat") {
            c->b.push_back(0x60);
            Code body;
            if (!block(&body)) return false;
            c->append(body);
            const Words& close = lines[at];
            if (close.size() < 3 || close[1] != "until") return fail("repeat wants } until EXPR");
            // The condition stands on the closing line, so it is encoded from there, behind the
            // body and a zero byte.
            c->b.push_back(0x00);
            return expr(close, 2, close.size(), &c->b);
        }
        if (k == "switch") {
            if (!opens(w)) return fail("switch wants {");
            c->b.push_back(0x50);
            if (!expr(w, 1, w.size() - 1, &c->b, false)) return false;
            // default may stand anywhere among the cases; it is kept aside, because the output has
            // it at the end.
            bool has_default = false;
            Code def;
            for (;;) {
                if (++at >= lines.size()) return fail("switch is not closed");
                const Words& cw = lines[at];
                if (cw[0] == "}") break;
                if (cw[0] == "default" && opens(cw)) {
                    has_default = true;
                    if (!block(&def)) return false;
                    continue;
                }
                if (cw[0] != "case" || !opens(cw)) return fail("switch holds case ... { } and default { }");
                std::vector<std::pair<size_t, size_t>> values;
                size_t s = 1;
                for (size_t i = 1; i < cw.size(); ++i)
                    if (cw[i] == "," || i == cw.size() - 1) {
                        values.emplace_back(s, i);
                        s = i + 1;
                    }
                c->b.push_back(uint8_t(values.size()));
                for (auto& v : values)
                    if (!expr(cw, v.first, v.second, &c->b)) return false;
                Code body;
                if (!block(&body)) return false;
                c->append(body);
            }
            // FBh ends the cases and is written with or without a default; 40h and the default's
            // block follow if there was one.
            c->b.push_back(0xFB);
            if (has_default) {
                c->b.push_back(0x40);
                c->append(def);
            }
            return true;
        }
        if (k == "call") {
            if (w.size() != 2) return fail("call LABEL");
            c->b.push_back(0x00);
            long long offset = 0;
            // A number is taken as the finished offset and is not moved by the header size; a
            // label is patched in later.
            if (number(w[1], &offset)) {
                put16(c->b, uint32_t(offset));
                return true;
            }
            // The place is noted before the two zero bytes are added, so that it points at them.
            c->fix.emplace_back(c->b.size(), w[1]);
            put16(c->b, 0);
            return true;
        }
        if (k == "end") {
            c->b.push_back(0xE0);
            return true;
        }
        if (k == "exit") {
            c->b.push_back(0xD0);
            return true;
        }
        if (k == "origin") {
            size_t semi = find(w, ";");
            c->b.push_back(0xD7);
            return expr(w, 1, semi, &c->b) && expr(w, semi + 1, w.size(), &c->b);
        }
        if (k == "xop") return xop(w, c);
        if (k == "tone") {
            c->b.push_back(w.size() == 2 && w[1] == "off" ? 0xE3 : 0xE2);
            return c->b.back() == 0xE3 || expr(w, 1, w.size(), &c->b);
        }
        if (k == "sound") {
            // sound load EXPR ; ID | "NAME", free EXPR, list REF ; EXPR,
            // play EXPR ; EXPR ; EXPR, stop EXPR.
            const std::string what = w.size() > 1 ? w[1] : "";
            auto p = parts(w, 2);
            if (what == "load" && p.size() == 2) {
                c->b.push_back(0xDA);
                if (!expr(w, p[0].first, p[0].second, &c->b)) return false;
                const std::string& id = w[p[1].first];
                if (p[1].second - p[1].first == 1 && id[0] == '"') {
                    Bytes name = unquote(id);
                    if (name.size() > 9) return fail("a sound's name field holds 9 bytes");
                    put16(c->b, 0xFFFF);
                    name.resize(9, 0);
                    c->b.insert(c->b.end(), name.begin(), name.end());
                    return true;
                }
                return p[1].second - p[1].first == 1 && word16(id, &c->b);
            }
            if (what == "free" && p.size() == 1) {
                c->b.push_back(0xDB);
                return expr(w, p[0].first, p[0].second, &c->b);
            }
            if (what == "list" && p.size() == 2) {
                c->b.push_back(0xDD);
                return expr(w, p[0].first, p[0].second, &c->b, false) && expr(w, p[1].first, p[1].second, &c->b);
            }
            if (what == "play" && p.size() == 3) {
                c->b.push_back(0xD8);
                for (auto& x : p)
                    if (!expr(w, x.first, x.second, &c->b)) return false;
                return true;
            }
            if (what == "stop" && p.size() == 1) {
                c->b.push_back(0xD9);
                return expr(w, p[0].first, p[0].second, &c->b);
            }
            return fail("sound load EXPR ; ID|\"NAME\", free EXPR, list REF ; EXPR, play EXPR ; EXPR ; EXPR, stop EXPR");
        }
        if (k == "next") {
            c->b.push_back(0xF2);
            if (w.size() >= 3 && w[1] == "=") {
                c->b.push_back(0x80);
                return expr(w, 2, w.size(), &c->b);
            }
            if (w.size() != 2 || w[1][0] != '"') return fail("next \"NAME\" or next = EXPR");
            Bytes s = unquote(w[1]);
            if (s.size() > 127) return fail("a counted name holds at most 127 characters");
            c->b.push_back(uint8_t(s.size()));
            c->b.insert(c->b.end(), s.begin(), s.end());
            return true;
        }
        if (k == "op") return op(w, 2, c);
        if (k == "palette") {
            // palette [fade] C ITEMS: the sub-code's character (bit 7 with fade).
            size_t i = 1;
            uint8_t fade = 0;
            if (i < w.size() && w[i] == "fade") {
                fade = 0x80;
                ++i;
            }
            if (i >= w.size() || w[i].size() != 1) return fail("palette [fade] C ITEMS");
            c->b.push_back(0xF3);
            // The character's own code is the sub-code: 5 is 35h, with fade B5h.
            c->b.push_back(uint8_t(uint8_t(w[i][0]) | fade));
            return items(w, i + 1, &c->b);
        }
        if (k == "print") {
            // print X ; Y ; BACK ; COLOUR ; FONT ; PIECES: "text" and @REF
            // (a "." and the reference, then the byte it skips), then C8h.
            auto p = parts(w, 1);
            if (p.size() < 5) return fail("print X ; Y ; BACK ; COLOUR ; FONT ; PIECES");
            c->b.push_back(0xF1);
            for (size_t i = 0; i < 5; ++i)
                if (!expr(w, p[i].first, p[i].second, &c->b)) return false;
            // The pieces start with the sixth part and run to the end of the line without ;
            // between them. With five parts there are none, and C8h follows the font.
            for (size_t i = p.size() > 5 ? p[5].first : w.size(); i < w.size(); ++i) {
                if (w[i][0] == '"') {
                    Bytes s = unquote(w[i]);
                    c->b.insert(c->b.end(), s.begin(), s.end());
                } else if (w[i][0] == '@' && w[i].size() > 1) {
                    c->b.push_back('.');
                    Words ref{w[i].substr(1)};
                    if (!expr(ref, 0, 1, &c->b, false)) return false;
                    c->b.push_back(0);
                } else {
                    return fail("print pieces are \"text\" and @REF");
                }
            }
            c->b.push_back(0xC8);
            return true;
        }
        if (k == "cmd") {
            for (size_t i = 1; i < w.size(); ++i) c->b.push_back(uint8_t(std::strtol(w[i].c_str(), nullptr, 16)));
            if (c->b.empty()) return fail("cmd wants bytes");
            return true;
        }
        return fail("unknown command " + k);
    }

    // Keys (w=, h=), flags and the data of a table line, from word i on.
    bool data(const Words& w, size_t i, Bytes* out, std::map<std::string, long long>* keys,
              std::vector<std::string>* flags) {
        // hex and pixels take all words to the end of the line, so keys and flags have to stand
        // before them. A word that fits nothing else becomes a flag, left to the caller to look
        // at.
        for (; i < w.size(); ++i) {
            const std::string& x = w[i];
            size_t eq = x.find('=');
            long long v = 0;
            if (x[0] == '"') {
                Bytes s = unquote(x);
                out->insert(out->end(), s.begin(), s.end());
            } else if (x == "hex") {
                for (++i; i < w.size(); ++i) out->push_back(uint8_t(std::strtol(w[i].c_str(), nullptr, 16)));
            } else if (x == "fill" && i + 2 < w.size()) {
                long long b = 0, n = 0;
                if (!number(w[i + 1], &b) || !number(w[i + 2], &n)) return fail("fill BYTE COUNT");
                out->insert(out->end(), size_t(n), uint8_t(b));
                i += 2;
            } else if (x == "pixels") {
                // Rows of hex digits, one colour a pixel: a packed picture.
                std::vector<std::string> rows(w.begin() + long(i) + 1, w.end());
                if (rows.empty()) return fail("pixels ROW ...");
                Bytes p = pack_picture(rows);
                out->insert(out->end(), p.begin(), p.end());
                // The size comes from the first row's length and the number of rows, unless w= or
                // h= stood earlier on the line.
                if (!keys->count("w")) (*keys)["w"] = (long long)rows[0].size();
                if (!keys->count("h")) (*keys)["h"] = (long long)rows.size();
                i = w.size();
            } else if (x == "snd" && i + 2 < w.size()) {
                // snd RATE COUNT [LENGTH]: a sample of COUNT bytes of a
                // fixed sequence, its header claiming LENGTH samples.
                long long rate = 0, n = 0, length = -1;
                if (!number(w[i + 1], &rate) || !number(w[i + 2], &n) || rate < 0 || rate > 65535 || n < 0)
                    return fail("snd RATE COUNT [LENGTH]");
                i += 2;
                // A number behind COUNT is the claimed length; without one it stays -1. The word
                // is consumed here, or it would be read as the line's bare number.
                if (i + 1 < w.size() && number(w[i + 1], &length)) ++i;
                Bytes samples;
                uint32_t seed = 777;
                for (long long k = 0; k < n; ++k) {
                    seed = seed * 1103515245u + 12345u;
                    samples.push_back(uint8_t(seed >> 16));
                }
                Bytes b = build_snd(0, uint16_t(rate), samples, length);
                out->insert(out->end(), b.begin(), b.end());
            } else if (x == "pattern" && i + 1 < w.size()) {
                long long n = 0;
                if (!number(w[i + 1], &n)) return fail("pattern COUNT");
                uint32_t s = 12345;
                for (long long k = 0; k < n; ++k) {
                    s = s * 1103515245u + 12345u;
                    out->push_back(uint8_t(s >> 16) & 0x3F);
                }
                ++i;
            } else if (eq != std::string::npos && number(x.substr(eq + 1), &v)) {
                (*keys)[x.substr(0, eq)] = v;
            } else if (number(x, &v)) {
                (*keys)["#"] = v;
            } else {
                flags->push_back(x);
            }
        }
        return true;
    }

    bool run(const std::string& source, TotFiles* files) {
        f = files;
        std::stringstream in(source);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            Words w;
            if (!split(line, &w, &error)) {
                // fail cannot be used yet: it takes the line number from the cursor, and the lines
                // are still being read.
                error = "line " + std::to_string(n) + ": " + error;
                return false;
            }
            // Lines without words are left out here, which is why the readers may look at w[0]
            // without a test.
            if (w.empty()) continue;
            lines.push_back(w);
            line_no.push_back(n);
        }
        // Defaults and the list of known fields in one. version is a character, so its default is
        // '3' and not 3.
        std::map<std::string, long long> header{{"vars", 0}, {"elem", 0}, {"level", 2}, {"im", 0},
                                                {"ex", 0}, {"noima", 0}, {"version", '3'}};
        std::string texts = "none";
        std::vector<Bytes> text_items, ima_items;
        struct Res { Bytes data; long long common; long long w, h; };
        std::vector<Res> res;
        bool has_res = false;
        struct Ext { Bytes data; bool packed, long_match, common; long long w, h; };
        std::vector<Ext> ext;
        std::map<std::string, size_t> labels;
        std::string main_label;
        std::map<long long, std::string> functions;
        Code code;
        // A statement with a body moves at to its closing line, and the loop steps on from there.
        // A label may be used before it is set, because places are patched after the loop.
        for (at = 0; at < lines.size(); ++at) {
            const Words& w = lines[at];
            const std::string& k = w[0];
            std::map<std::string, long long> keys;
            std::vector<std::string> flags;
            if (k.size() > 1 && k.back() == ':' && w.size() == 1) {
                // Counted from the start of the code; the header's size depends on the highest
                // function number and is added later. A label given twice keeps its last place.
                labels[k.substr(0, k.size() - 1)] = code.b.size();
            } else if (k == "name" && w.size() == 2) {
                f->name = w[1];
            } else if (k == "header") {
                for (size_t i = 1; i < w.size(); ++i) {
                    size_t eq = w[i].find('=');
                    long long v = 0;
                    std::string key = w[i].substr(0, eq);
                    if (eq == std::string::npos || !header.count(key)) return fail("unknown header field " + w[i]);
                    std::string val = w[i].substr(eq + 1);
                    // A single character is stored as its code, digit or letter, so version=2
                    // gives 32h. Longer values are read as numbers.
                    if (key == "version" && val.size() == 1 && !std::isdigit(uint8_t(val[0])))
                        v = val[0];
                    else if (key == "version" && val.size() == 1)
                        v = val[0];
                    else if (!number(val, &v))
                        return fail("bad value " + w[i]);
                    header[key] = v;
                }
            } else if (k == "texts" && w.size() == 2) {
                texts = w[1];
                if (texts != "none" && texts != "embedded" && texts != "file") return fail("texts embedded|none|file");
            } else if (k == "texts_ext" && w.size() == 2) {
                f->texts_ext = w[1];
            } else if (k == "item" && opens(w)) {
                Bytes d;
                if (!item(&d)) return false;
                text_items.push_back(d);
            } else if (k == "text") {
                Bytes d;
                if (!data(w, 1, &d, &keys, &flags)) return false;
                text_items.push_back(d);
            } else if (k == "res") {
                has_res = true;
                Res r{{}, 0, 0, 0};
                if (!data(w, 1, &r.data, &keys, &flags)) return false;
                bool common = !flags.empty() && flags[0] == "common";
                // common without a number means 1, because 0 marks a resource that has its data in
                // this program.
                if (common) r.common = keys.count("#") ? keys["#"] : 1;
                r.w = keys.count("w") ? keys["w"] : 0;
                r.h = keys.count("h") ? keys["h"] : 0;
                res.push_back(r);
            } else if (k == "resources" && w.size() == 1) {
                // Gives the program a resource table even if it stays empty; without it and
                // without res the header has FFFFFFFFh.
                has_res = true;
            } else if (k == "ima") {
                Bytes d;
                if (!data(w, 1, &d, &keys, &flags)) return false;
                ima_items.push_back(d);
            } else if (k == "ext") {
                Ext e{{}, false, false, false, 0, 0};
                if (!data(w, 1, &e.data, &keys, &flags)) return false;
                for (auto& fl : flags) {
                    if (fl == "packed") e.packed = true;
                    else if (fl == "long") e.packed = e.long_match = true;
                    else if (fl == "common") e.common = true;
                    else return fail("unknown ext flag " + fl);
                }
                e.w = keys.count("w") ? keys["w"] : 0;
                e.h = keys.count("h") ? keys["h"] : 0;
                ext.push_back(e);
            } else if (k == "main" && w.size() == 2) {
                main_label = w[1];
            } else if (k == "function" && w.size() == 3) {
                long long v = 0;
                // Function 0 is refused: its word at 102 would lie inside the main offset, which
                // takes bytes 100 to 103.
                if (!number(w[1], &v) || v < 1) return fail("function N LABEL");
                functions[v] = w[2];
            } else if (k == "bytes") {
                if (!data(w, 1, &code.b, &keys, &flags)) return false;
            } else if (k == "dw" && w.size() == 2) {
                code.fix.emplace_back(code.b.size(), w[1]);
                put16(code.b, 0);
            } else if (k == "input" && opens(w)) {
                Code b;
                if (!input(&b)) return false;
                code.append(b);
            } else if (k == "block" && opens(w) && (w.size() == 2 || (w.size() == 3 && w[1].rfind("type=", 0) == 0))) {
                long long type = 1;
                if (w.size() == 3 && (!number(w[1].substr(5), &type) || type < 0 || type > 255))
                    return fail("block type=N {");
                Code b;
                if (!block(&b, uint8_t(type))) return false;
                code.append(b);
            } else {
                return fail("unknown statement " + k);
            }
        }
        // Layout: header, code, texts, resources.
        long long last_fn = functions.empty() ? 12 : std::max(12LL, functions.rbegin()->first);
        // Function N has its word at 102 + 2 * N, so the header must reach past the highest one.
        // With 12 or fewer it is 102 + 24 + 2 = 128 bytes, with function 20 it is 144.
        size_t head = size_t(102 + 2 * last_fn + 2);
        Bytes& t = f->tot;
        t.assign(head, 0);
        auto offset_of = [&](const std::string& l, uint32_t* v) {
            // Labels become positions in the finished file: a block of 7 bytes in front puts a
            // label at 128 + 7 = 135.
            auto it = labels.find(l);
            if (it == labels.end()) return false;
            *v = uint32_t(head + it->second);
            return true;
        };
        // Patching is done while the code is still apart, as the places count from its start and
        // not from the header's.
        for (auto& fx : code.fix) {
            uint32_t v = 0;
            if (!offset_of(fx.second, &v)) return fail("no label " + fx.second);
            set16(code.b, fx.first, v);
        }
        t.insert(t.end(), code.b.begin(), code.b.end());
        t[41] = uint8_t(header["version"]);
        set32(t, 44, uint32_t(header["vars"]));
        set16(t, 56, uint32_t(header["elem"]));
        t[58] = uint8_t(header["level"]);
        t[59] = uint8_t(header["im"]);
        t[60] = uint8_t(header["ex"]);
        t[61] = uint8_t(header["noima"]);
        f->ima_digit = uint8_t(header["im"]);
        f->ex_digit = uint8_t(header["ex"]);
        uint32_t v = 0;
        if (!main_label.empty()) {
            if (!offset_of(main_label, &v)) return fail("no label " + main_label);
            set32(t, 100, v);
        }
        for (auto& fn : functions) {
            if (!offset_of(fn.second, &v)) return fail("no label " + fn.second);
            set16(t, size_t(102 + 2 * fn.first), v);
        }
        Bytes table;
        put16(table, uint32_t(text_items.size()));
        // Item offsets count from the start of the table. With two items the first is at 2 + 4 * 2
        // = 10.
        size_t item_at = 2 + 4 * text_items.size();
        for (auto& it : text_items) {
            put16(table, uint32_t(item_at));
            put16(table, 0);
            item_at += it.size();
        }
        for (auto& it : text_items) table.insert(table.end(), it.begin(), it.end());
        // The field at 48 tells the three cases apart: the table's position, 0 when it is in its
        // own file, FFFFFFFFh when there is none. The position has to be read off before the table
        // is added.
        if (texts == "embedded") {
            set32(t, 48, uint32_t(t.size()));
            t.insert(t.end(), table.begin(), table.end());
        } else if (texts == "file") {
            set32(t, 48, 0);
            f->texts = table;
        } else {
            set32(t, 48, 0xFFFFFFFFu);
        }
        if (has_res) {
            set32(t, 52, uint32_t(t.size()));
            Bytes rt, rd;
            // Entries and data grow side by side and are joined at the end, so a data offset
            // counts from the first byte behind the entries.
            put16(rt, uint32_t(res.size()));
            rt.push_back(0);
            for (auto& r : res) {
                size_t e = rt.size();
                rt.resize(e + 10, 0);
                // An own resource has the offset its data is about to get; a common one has its
                // number negated, so common 3 is -3.
                set32(rt, e, r.common ? uint32_t(-r.common) : uint32_t(rd.size()));
                set16(rt, e + 6, uint32_t(r.w));
                set16(rt, e + 8, uint32_t(r.h));
                rd.insert(rd.end(), r.data.begin(), r.data.end());
            }
            t.insert(t.end(), rt.begin(), rt.end());
            t.insert(t.end(), rd.begin(), rd.end());
        } else {
            set32(t, 52, 0xFFFFFFFFu);
        }
        if (!ima_items.empty()) {
            Bytes& im = f->ima;
            im.assign(4 * ima_items.size(), 0);
            for (size_t i = 0; i < ima_items.size(); ++i) {
                // Offsets here count from the start of the file. Each is taken before its item is
                // added: with two items the first is 8.
                set32(im, 4 * i, uint32_t(im.size()));
                im.insert(im.end(), ima_items[i].begin(), ima_items[i].end());
            }
        }
        if (!ext.empty()) {
            Bytes& x = f->ext;
            put16(x, uint32_t(ext.size()));
            x.push_back(0);
            Bytes xd;
            for (auto& e : ext) {
                // The size recorded below is that of the stored bytes; the unpacked size stands at
                // the start of packed data.
                Bytes stored = e.packed ? pack_stk_data(e.data, e.long_match) : e.data;
                size_t at_e = x.size();
                x.resize(at_e + 10, 0);
                uint32_t size = uint32_t(stored.size());
                // For an item without a height the width field takes bits 16 to 30 of the stored
                // size instead: 12345h gives 1 here and 2345h in the word before. Bit 15 is kept
                // free for the packed mark in both cases.
                uint32_t wword = e.h == 0 ? (size >> 16) & 0x7FFF : uint32_t(e.w) & 0x7FFF;
                if (e.packed) wword |= 0x8000;
                if (e.common) {
                    // The offset in the common file is stored as -offset - 1, so 0 becomes -1 and
                    // stays apart from offsets into this file's own data.
                    set32(x, at_e, uint32_t(-int64_t(f->exn.size()) - 1));
                    f->exn.insert(f->exn.end(), stored.begin(), stored.end());
                } else {
                    set32(x, at_e, uint32_t(xd.size()));
                    xd.insert(xd.end(), stored.begin(), stored.end());
                }
                set16(x, at_e + 4, size & 0xFFFF);
                set16(x, at_e + 6, wword);
                set16(x, at_e + 8, uint32_t(e.h));
            }
            x.insert(x.end(), xd.begin(), xd.end());
        }
        return true;
    }
};

}  // namespace

Bytes pack_picture(const std::vector<std::string>& rows) {
    // The rows are strung together first, so that a run can go on into the next row. A character
    // that is no hex digit counts as colour 0.
    std::vector<uint8_t> px;
    for (auto& r : rows)
        for (char ch : r) px.push_back(uint8_t(std::strtol(std::string(1, ch).c_str(), nullptr, 16)));
    Bytes out;
    for (size_t i = 0; i < px.size();) {
        // A run stops at 2,048 because its length less one has 11 bits.
        size_t n = 1;
        while (i + n < px.size() && px[i + n] == px[i] && n < 2048) ++n;
        if (n <= 8) {
            // Bit 3 marks the short form. In the long form the top bits of the length less one are
            // at most 7, which leaves bit 3 clear. Three pixels of 5 are 5Ah; ten of 0 are 00 09.
            out.push_back(uint8_t(px[i] << 4 | 8 | (n - 1)));
        } else {
            out.push_back(uint8_t(px[i] << 4 | ((n - 1) >> 8)));
            out.push_back(uint8_t(n - 1));
        }
        i += n;
    }
    return out;
}

bool assemble_tot(const std::string& source, TotFiles* out, std::string* error) {
    Assembler a;
    *out = TotFiles{};
    // out was emptied first, so nothing is left from an earlier run; after a failure it may hold
    // part of the result. error may be null and is left alone on success.
    bool ok = a.run(source, out);
    if (!ok && error) *error = a.error;
    return ok;
}

// Gives the bare tokens, without the 99 that expressions in a program mostly get. out is replaced
// on success and untouched on failure.
bool assemble_expression(const std::string& text, Bytes* out, std::string* error) {
    Words w;
    std::string e;
    if (!split(text, &w, &e)) {
        if (error) *error = e;
        return false;
    }
    Expr x;
    if (!x.words(w, 0, w.size())) {
        if (error) *error = x.error;
        return false;
    }
    *out = x.out;
    return true;
}

// 0 stands for the first file. One character is made from the number, so it has to be 9 or less to
// come out as a digit.
std::string tot_ima_name(const TotFiles& f) {
    return std::string("commun.im") + char('0' + (f.ima_digit ? f.ima_digit : 1));
}
// Unlike the name above, 0 is kept, giving commun.ex0.
std::string tot_exn_name(const TotFiles& f) { return std::string("commun.ex") + char('0' + f.ex_digit); }

} // namespace tools
