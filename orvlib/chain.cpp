/*
 * Turns lib_config into a command line with each setting at a fixed place; sys_chain then puts
 * back the Print Screen vector and runs the next program through DOS exec.
 */
#include "orvlib/chain.h"

#include "orvlib/fatal.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

ChainArgs sys_chain_args(const char* name, const char* extra) {
    LibConfig& c = lib_config;
    if (c.colour_count == 256) c.display_type = 19;
    ChainArgs a;
    a.push_back(std::string(name) + ".EXE");
    a.push_back("EXTERN");
    a.push_back("PIM");
    switch (c.display_type) {
    case 5: a.push_back("CGA"); break;
    case 7: a.push_back("HGC"); break;
    case 13: a.push_back("EGA"); break;
    default: a.push_back("VGA"); break;
    }
    a.push_back(c.input_device != 0 ? "MOUSE" : "KEY");
    std::string sound;
    // Several devices share one list entry: the Blaster and AdLib flags together give "BLASTER
    // ADLIB ". "NOSOUND" is assigned, not appended, so VIDEO has to come after it.
    if (c.sound_flags & SOUND_BLASTER) sound += "BLASTER ";
    if (c.sound_flags & SOUND_DAC) sound += "SCARD ";
    if (c.sound_flags & SOUND_SPEAKER) sound += "SOUND ";
    if (c.sound_flags & SOUND_ADLIB) sound += "ADLIB ";
    if (c.sound_flags == 0) sound = "NOSOUND";
    if (c.display_option) sound += " VIDEO";
    a.push_back(sound);
    static constexpr const char* kLanguages[] = {"LG_FR", "LG_DE", "LG_GB", "LG_SP", "LG_IT"};
    a.push_back(c.language >= 0 && c.language <= 4 ? kLanguages[c.language] : "LG_GB");
    a.push_back(c.break_mode ? "BREAK" : "NOBREAK");
    if (extra) {
        // The extra text is cut to what the command tail has room for, so
        // that the exec neither fails nor drops the fixed words.
        std::vector<std::string> fixed(a.begin(), a.end());
        // The one added is for the separator. If used is 10 below kTailMax, extra keeps its first
        // 10 characters; with no room left an empty string still fills position 8.
        size_t used = pc::dos::join_tail(fixed).size() + 1;
        std::string e = extra;
        if (used + e.size() > pc::kTailMax) {
            e = used < pc::kTailMax ? e.substr(0, pc::kTailMax - used) : std::string();
            if (c.break_mode) pc::dosc::printf("sys_chain: extra cut to %u\n", unsigned(e.size()));
        }
        a.push_back(e);
    }
    return a;
}

void sys_chain(const char* name, const char* extra) {
    ChainArgs a = sys_chain_args(name, extra);
    // Vector 5 may point at this program's handler, which must not stay hooked once the next
    // program replaces it.
    sys_restore_prtsc();
    pc::dos::exec(a[0].c_str(), a);
    pc::dos::terminate(1);
}
