#include "tools/scriptplay/script_demo.h"

#include "tools/machine/link_file.h"
#include "tools/scriptplay/ask_writer.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/script_font_writer.h"

#include <filesystem>

namespace tools {

const char* const kScriptDemoSources[3] = {
    "name INTRO\n"
    "header vars=60\n"
    "main start\n"
    "function 1 back\n"
    "start:\n"
    "block {\n"
    // The title's tune on the speaker: two notes, each held while the
    // other script is called and returns a number of times.
    "tone 523\n"
    "while v:30 < 300 {\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "tone 659\n"
    "while v:30 < 600 {\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "tone off\n"
    "assign v:21 = 42\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "next \"scene2\"\n"
    "}\n"
    "back:\n"
    "block {\n"
    "assign v:23 = 2\n"
    "}\n",

    "name CALLED\n"
    "header vars=4\n"
    "main start\n"
    "start:\n"
    "block {\n"
    "assign v:1 = 7\n"
    "xop 66 v:1\n"
    "xop 65 0 1\n"
    "}\n",

    "name SCENE2\n"
    "header vars=60\n"
    "main start\n"
    "start:\n"
    "block {\n"
    "assign v:58 = v:21 + v:22 + v:23\n"
    "next \"install\"\n"
    "}\n",
};

namespace {

// A small font: the letters and digits as 8 x 8 boxes with their code's
// bits across the middle, enough to tell glyphs apart.
LetFont demo_font(int height) {
    LetFont f;
    f.width = 8;
    f.height = height;
    f.first = 32;
    for (int c = 32; c < 91; ++c) {
        GlyphRows rows(size_t(height), "........");
        if (c != 32) {
            rows[0] = rows[size_t(height - 1)] = "########";
            for (int r = 1; r + 1 < height; ++r) rows[size_t(r)] = "#......#";
            std::string bits = "#";
            for (int b = 5; b >= 0; --b) bits += (c >> b) & 1 ? '#' : '.';
            rows[size_t(height / 2)] = bits + "#";
        }
        f.glyphs.push_back(rows);
    }
    return f;
}

}  // namespace

bool script_demo_archive(std::vector<StkMember>* members, std::string* error) {
    members->clear();
    for (const char* src : kScriptDemoSources) {
        TotFiles f;
        if (!assemble_tot(src, &f, error)) return false;
        members->push_back({f.name + ".TOT", f.tot});
    }
    const std::string inf = "JEULET1\r\nJEUCAR1\r\n";
    members->push_back({"INTRO.INF", Bytes(inf.begin(), inf.end())});
    members->push_back({"JEULET1.LET", build_let(demo_font(8))});
    members->push_back({"JEUCAR1.LET", build_let(demo_font(16))});
    return true;
}

Bytes script_demo_config() {
    // zero, length 19, sound 8000h, joystick 0, input 2, DMA and IRQ -1,
    // display 19, colours 0, two zero words, language 0, 0.
    return {0, 0, 19, 0, 0x00, 0x80, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

Bytes script_demo_messages() {
    std::vector<AskMessage> m = {
        {80, "CONFIGURATION"},
        {81, "Votre ordinateur ne convient pas :"},
        {82, "Memoire demandee : %d Ko"},
        {83, "Place demandee : %d Ko"},
        {84, "Place disponible : %d Ko"},
        {85, "Consultez le manuel."},
        {86, "Entree pour continuer, Echap pour sortir"},
        {87, "Installez le jeu sur un disque dur."},
        {88, "Appuyez sur une touche"},
        {89, "Il faut un pilote de souris."},
        {90, "Il faut une carte VGA."},
    };
    return build_ask(m, {0, true, true});
}

bool write_script_demo(const std::string& folder, const std::string& player, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<StkMember> members;
    if (!script_demo_archive(&members, error)) return false;
    const fs::path top(folder);
    auto put = [&](const char* name, const Bytes& bytes) {
        if (write_file((top / name).string(), bytes)) return true;
        *error = "cannot write " + (top / name).string();
        return false;
    };
    if (!put("INTRO.STK", build_stk(members)) || !put("MDO.CFG", script_demo_config()) ||
        !put("ALL.ASK", script_demo_messages()))
        return false;
    if (!write_gdr_files(folder)) {
        *error = "cannot write the GDR files into " + folder;
        return false;
    }
    return write_link_file((top / player).string(), "scriptplay", error) &&
           write_link_file((top / "SETUP.EXE").string(), "setup_stand_in", error);
}

} // namespace tools
