/*
 * Runs the process side of DOS: the chain of memory blocks, the PSP and environment of a program,
 * and its start and end. The lasting state is one ProcessState inside the machine image, while the
 * blocks and their headers lie in the machine's own memory. process_boot builds the chain and
 * process_connect attaches the handlers; then dos_program_main starts a program, calls its entry
 * and ends in terminate, which exits the host process. Blocks are tagged with the PSP that owns
 * them, and that tag is how finish_program finds what to free. process_int21 offers the same
 * functions to programs through registers.
 */
#include "pc/dos/dos_process.h"

#include "pc/dos/dos_process_internal.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_seams.h"
#include "pc/dos/exec_log.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/bios/xms.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc {

namespace process_internal {

static_assert(kProcessOffset + sizeof(ProcessState) <= 0x20000);
// The process state shares the Dos slot with the file state that files_boot puts at its start, so
// the slot has to hold the offset and this state together.
static_assert(fits_slot<uint8_t[kProcessOffset + sizeof(ProcessState)]>(Slot::Dos));

ProcessState& ps() {
    return *reinterpret_cast<ProcessState*>(image().state() + slot_room(Slot::Dos).offset +
                                            kProcessOffset);
}


// --- The arena ---------------------------------------------------------

char mcb_kind(uint16_t s) { return char(peekb(lin(s))); }
// A header fills one paragraph in front of its block: the kind at byte 0, the owner at 1, the size
// in paragraphs at 3 and the name at 8. The size doesn't count the header.
uint16_t mcb_owner(uint16_t s) { return peekw(lin(s) + 1); }
uint16_t mcb_size(uint16_t s) { return peekw(lin(s) + 3); }

void write_mcb(uint16_t s, char kind, uint16_t owner, uint16_t paragraphs) {
    pokeb(lin(s), uint8_t(kind));
    pokew(lin(s) + 1, owner);
    pokew(lin(s) + 3, paragraphs);
    // Clears the name along with the unused bytes, so a name has to be set after the header is
    // written.
    for (uint32_t i = 5; i < 16; ++i) pokeb(lin(s) + i, 0);
}

void set_mcb_name(uint16_t s, const std::string& name) {
    // A name of eight characters fills the field and has no NUL after it; arena therefore stops at
    // eight as well.
    for (uint32_t i = 0; i < 8; ++i)
        pokeb(lin(s) + 8 + i, i < name.size() ? uint8_t(name[i]) : 0);
}

// The header after s, or 0 when s is the last; -1 when the chain is broken.
int32_t next_mcb(uint16_t s) {
    char k = mcb_kind(s);
    if (k != 'M' && k != 'Z') return -1;
    uint32_t next = uint32_t(s) + 1 + mcb_size(s);
    // The last block must end exactly at the top of memory, and a block marked 'M' must end below
    // it. Either mismatch counts as a broken chain.
    if (k == 'Z') return next == ps().top ? 0 : -1;
    if (next >= ps().top) return -1;
    return int32_t(next);
}

// Each step moves at least one paragraph up, so the walk ends even over blocks of size zero.
// Functions that change the chain call this first, because a plain loop over next_mcb stops at a
// break just as it does at the end.
bool chain_ok() {
    for (int32_t s = kArenaFirstMcb; s > 0;) {
        s = next_mcb(uint16_t(s));
        if (s < 0) return false;
    }
    return true;
}

// Joins the free blocks that follow a free block s into it.
void merge_free(uint16_t s) {
    while (mcb_kind(s) == 'M') {
        uint16_t n = uint16_t(s + 1 + mcb_size(s));
        if (mcb_owner(n) != kOwnerFree) return;
        // The neighbour's header becomes usable space: free blocks of 10 and 5 paragraphs join
        // into one of 16. Taking over the neighbour's kind makes s the last block when the
        // neighbour was, and that ends the loop.
        write_mcb(s, mcb_kind(n), kOwnerFree, uint16_t(mcb_size(s) + 1 + mcb_size(n)));
    }
}

// Cuts block s to paragraphs, the rest becoming a free block after it.
void split(uint16_t s, uint16_t paragraphs) {
    uint16_t size = mcb_size(s);
    if (paragraphs >= size) return;
    uint16_t rest = uint16_t(s + 1 + paragraphs);
    // The rest loses one paragraph to its own header: 100 cut to 40 leaves 59 free. It is written
    // before s is marked 'M', since it inherits the kind s had. With one paragraph to spare, the
    // rest is a free block of size zero.
    write_mcb(rest, mcb_kind(s), kOwnerFree, uint16_t(size - paragraphs - 1));
    // Only kind and size are changed, so block s keeps its owner and name.
    pokeb(lin(s), 'M');
    pokew(lin(s) + 3, paragraphs);
}

// The header of the block at segment seg, if the chain has one there.
bool find_block(uint16_t seg, uint16_t* header) {
    for (int32_t s = kArenaFirstMcb; s > 0; s = next_mcb(uint16_t(s))) {
        // Programs know a block by the segment after its header, so a segment inside a block is
        // not found.
        if (uint32_t(s) + 1 == seg) {
            *header = uint16_t(s);
            return true;
        }
    }
    return false;
}

// With no PSP set, a new block belongs to DOS. start_program depends on this while it allocates
// the blocks of a program that has no PSP yet.
uint16_t current_owner() { return ps().psp ? ps().psp : kOwnerDos; }

void release_owned(uint16_t owner) {
    // A broken chain is left untouched. Freed neighbours are not joined here; allocate does that
    // as it scans.
    if (!chain_ok()) return;
    for (int32_t s = kArenaFirstMcb; s > 0; s = next_mcb(uint16_t(s)))
        if (mcb_owner(uint16_t(s)) == owner) pokew(lin(uint16_t(s)) + 1, kOwnerFree);
}

// --- Strings -----------------------------------------------------------

std::string upper(std::string s) {
    // Only the ASCII letters change, whatever the host's locale; bytes above 7Fh pass through.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string read_asciiz(uint32_t a, size_t max, bool* ok) {
    std::string s;
    // When max bytes hold no NUL, the text read so far is returned with ok false, and the caller
    // decides whether that matters.
    for (size_t i = 0; i < max; ++i) {
        char c = char(peekb(a + uint32_t(i)));
        if (!c) {
            *ok = true;
            return s;
        }
        s += c;
    }
    *ok = false;
    return s;
}

// The environment words as a list, from a block of NUL-ended strings.
std::vector<std::string> env_words(const char* block, size_t bytes) {
    std::vector<std::string> words;
    size_t i = 0;
    // An empty string ends the block, and so does the end of the buffer. The bounded length keeps
    // a last word without its NUL from being read past the buffer.
    while (i < bytes && block[i]) {
        size_t n = strnlen(block + i, bytes - i);
        words.emplace_back(block + i, n);
        i += n + 1;
    }
    return words;
}

std::vector<std::string> env_of_segment(uint16_t seg) {
    std::vector<char> b(kEnvBytes);
    for (size_t i = 0; i < kEnvBytes; ++i) b[i] = char(peekb(lin(seg) + uint32_t(i)));
    return env_words(b.data(), b.size());
}

size_t env_size(const std::vector<std::string>& words) {
    // The 1 is for the empty string that closes the block: "A=1" and "B=22" need 4 + 5 + 1 = 10
    // bytes.
    size_t n = 1;
    for (const auto& w : words) n += w.size() + 1;
    return n;
}

bool store_next_env(const std::vector<std::string>& words) {
    // The size is checked before the first byte is written, so a list that is too long leaves the
    // former environment as it was.
    if (env_size(words) > kEnvStringsMax) return false;
    ProcessState& p = ps();
    size_t at = 0;
    for (const auto& w : words) {
        memcpy(p.env + at, w.c_str(), w.size() + 1);
        at += w.size() + 1;
    }
    p.env[at] = 0;
    // The closing NUL is not counted in env_bytes, though the check above includes it.
    p.env_bytes = uint16_t(at);
    return true;
}

// The program's name for its arena header and the exit line: the last
// component of its path, without the extension.
std::string base_name(const std::string& dos_path) {
    size_t s = dos_path.find_last_of("\\/:");
    std::string b = s == std::string::npos ? dos_path : dos_path.substr(s + 1);
    // The extension is cut at the first dot and the rest held to the eight characters of a
    // header's name: C:\GAMES\Play.exe gives PLAY.
    size_t dot = b.find('.');
    if (dot != std::string::npos) b.resize(dot);
    return upper(b.substr(0, 8));
}

// The fully qualified DOS name, as DOS puts the program's path after the
// environment: drive, root, components with "." and ".." resolved.
std::string full_dos_path(const std::string& path) {
    std::string p = upper(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    uint8_t drive = dos::current_drive();
    if (p.size() >= 2 && p[1] == ':' && p[0] >= 'A' && p[0] <= 'Z') {
        drive = uint8_t(p[0] - 'A');
        p = p.substr(2);
    }
    std::string dir;
    // getcwd numbers drives from 1, as 0 stands for the current one. If it fails, the path is
    // taken from the root.
    if (dos::getcwd(uint8_t(drive + 1), &dir) != 0) dir.clear();
    std::string joined = !p.empty() && p[0] == '\\' ? p : dir + "\\" + p;
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes the end of the string, so the last component is handled too. With GAMES
    // as the directory, ..\a/b.exe is joined as GAMES\..\A\B.EXE and comes out as C:\A\B.EXE.
    // Empty components vanish, and ".." at the root does nothing.
    while (i <= joined.size()) {
        size_t j = joined.find('\\', i);
        if (j == std::string::npos) j = joined.size();
        std::string c = joined.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out(1, char('A' + drive));
    out += ":";
    for (const auto& c : parts) out += "\\" + c;
    if (parts.empty()) out += "\\";
    return out;
}

// --- Programs ----------------------------------------------------------

void build_psp(uint16_t psp, uint16_t env, const std::string& tail) {
    // Fills the 256 bytes at the segment start with the layout DOS programs expect. Vectors 22h,
    // 23h and 24h are read as they stand now, so they must still be the ones to restore when this
    // program ends.
    uint32_t a = lin(psp);
    for (uint32_t i = 0; i < 256; ++i) pokeb(a + i, 0);
    pokeb(a + 0x00, 0xCD);  // int 20h
    pokeb(a + 0x01, 0x20);
    pokew(a + 0x02, ps().top);
    pokeb(a + 0x05, 0x9A);  // far call to the DOS dispatcher
    poked(a + 0x06, resident_stub(0x21).dword());
    // finish_program puts these three vectors back from the same offsets.
    poked(a + 0x0A, get_vector(0x22).dword());
    poked(a + 0x0E, get_vector(0x23).dword());
    poked(a + 0x12, get_vector(0x24).dword());
    // The parent waiting for this child; none in a chain (its parent is the host).
    pokew(a + 0x16, ps().parent_psp ? ps().parent_psp : psp);
    // The job file table: the five standard handles, the rest free.
    for (uint32_t i = 0; i < 20; ++i) pokeb(a + 0x18 + i, i < 5 ? uint8_t(i) : 0xFF);
    pokew(a + 0x2C, env);
    pokew(a + 0x32, 20);
    poked(a + 0x34, FarPtr(psp, 0x18).dword());
    pokeb(a + 0x50, 0xCD);  // int 21h, retf
    pokeb(a + 0x51, 0x21);
    pokeb(a + 0x52, 0xCB);
    // Two unopened FCBs: default drive, blank names.
    for (uint32_t f : {0x5Cu, 0x6Cu})
        for (uint32_t i = 1; i < 12; ++i) pokeb(a + f + i, ' ');
    // The count leaves out the carriage return after the tail. A tail of at most 126 characters
    // keeps that last byte inside the PSP, so the caller has to cut it first.
    pokeb(a + 0x80, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) pokeb(a + 0x81 + uint32_t(i), uint8_t(tail[i]));
    pokeb(a + 0x81 + uint32_t(tail.size()), 0x0D);
}

void build_env(uint16_t env, const std::vector<std::string>& words, const std::string& path) {
    uint32_t a = lin(env);
    // The block is cleared, then filled from the front. Nothing here checks the words against
    // kEnvBytes; the limit in store_next_env is what bounds them.
    for (uint32_t i = 0; i < kEnvBytes; ++i) pokeb(a + i, 0);
    for (const auto& w : words) {
        for (char c : w) pokeb(a++, uint8_t(c));
        pokeb(a++, 0);
    }
    pokeb(a++, 0);
    pokew(a, 1);  // one string follows: the program's own path
    a += 2;
    for (size_t i = 0; i < path.size() && i + 1 < kPathMax; ++i) pokeb(a++, uint8_t(path[i]));
    pokeb(a, 0);
}

// What DOS gives a program at its start: its environment and PSP blocks
// out of the arena, the PSP with the tail, the vectors it will restore.
void start_program(const std::string& path, const std::string& tail,
                   const std::vector<std::string>& env) {
    ProcessState& p = ps();
    // A program replaced without having ended loses its blocks here, before the new ones are
    // allocated from the same memory.
    if (p.running) release_owned(p.psp);
    p.psp = 0;
    uint16_t env_seg = 0, psp_seg = 0, largest = 0;
    if (dos::allocate(kEnvParas, &env_seg, &largest) != 0 ||
        dos::allocate(kPspParas, &psp_seg, &largest) != 0)
        PC_FAIL("no room in conventional memory to start %s", path.c_str());
    // Both blocks were allocated under DOS's name, as p.psp is 0. They are handed to the new PSP,
    // so that release_owned frees them with everything else the program holds.
    pokew(lin(uint16_t(env_seg - 1)) + 1, psp_seg);
    pokew(lin(uint16_t(psp_seg - 1)) + 1, psp_seg);
    std::string name = base_name(path);
    set_mcb_name(uint16_t(psp_seg - 1), name);
    build_env(env_seg, env, path);
    build_psp(psp_seg, env_seg, tail.substr(0, kTailMax));
    p.psp = psp_seg;
    p.running = 1;
    dos_internal::c_layer_start();
    snprintf(p.name, sizeof p.name, "%s", name.c_str());
    // The disk transfer area starts at PSP:80h.
    if (get_vector(0x21).linear() != kIretAddr) {
        // Goes through the interrupt, so whatever handler sits on vector 21h sees the call; a
        // vector still on the bare IRET is skipped. Offset 80h also holds the command tail, so a
        // file search overwrites the tail unless the program moves its transfer area first.
        Regs r;
        r.ah = 0x1A;
        r.ds = psp_seg;
        r.dx = 0x80;
        int86(0x21, r);
    }
}

// A program ends or is replaced: its files closed, its blocks released.
void finish_program(bool keep_blocks) {
    ProcessState& p = ps();
    // A second call does nothing, because running is cleared below. The PSP must stay set until
    // the vectors are read from it and its blocks are released.
    if (!p.running) return;
    dos_internal::close_all_files();
    uint32_t a = lin(p.psp);
    set_vector(0x22, FarPtr::from_dword(peekd(a + 0x0A)));
    set_vector(0x23, FarPtr::from_dword(peekd(a + 0x0E)));
    set_vector(0x24, FarPtr::from_dword(peekd(a + 0x12)));
    // A program that stays resident keeps its memory, but its files are closed and its vectors
    // restored all the same.
    if (!keep_blocks) release_owned(p.psp);
    p.running = 0;
    p.psp = 0;
}

void int20_terminate(Regs&) { dos::terminate(0, 0); }

// Unlike its namesake on the file side, this one doesn't record the code as the last error.
void set_result(Regs& r, int err) {
    if (err) r.ax = uint16_t(err);
    r.set_cf(err != 0);
}

} // namespace process_internal

namespace {

using namespace process_internal;

std::vector<std::string> default_env(const Profile& prof) {
    std::vector<std::string> w = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
    // Without a sound card base there is no BLASTER word. Base 220h, interrupt 5 and DMA 1 give
    // "BLASTER=A220 I5 D1 T3".
    if (prof.sb_base) {
        char b[48];
        snprintf(b, sizeof b, "BLASTER=A%X I%u D%u T3", prof.sb_base, unsigned(prof.sb_irq),
                 unsigned(prof.sb_dma));
        w.push_back(b);
    }
    return w;
}

} // namespace

// --- Memory blocks -----------------------------------------------------

namespace dos {

using namespace process_internal;

// Takes the first free block that is large enough, joining free neighbours on the way. It returns
// 0, 7 for a broken chain or 8 for too little memory. On 8, largest is the biggest block found;
// after a success it covers just the blocks passed over. A request for 0 paragraphs succeeds with
// an empty block.
int allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest) {
    *largest = 0;
    if (!chain_ok()) return 7;
    for (int32_t s = kArenaFirstMcb; s > 0; s = next_mcb(uint16_t(s))) {
        uint16_t h = uint16_t(s);
        if (mcb_owner(h) != kOwnerFree) continue;
        merge_free(h);
        if (mcb_size(h) >= paragraphs) {
            split(h, paragraphs);
            pokew(lin(h) + 1, current_owner());
            // A name left by a former owner would otherwise show up on the new block.
            set_mcb_name(h, "");
            *segment = uint16_t(h + 1);
            return 0;
        }
        if (mcb_size(h) > *largest) *largest = mcb_size(h);
    }
    return 8;
}

// The owner is not compared, so a program may free a block that belongs to another. The freed
// block stays separate until a later allocate or resize joins it to a neighbour.
int release(uint16_t segment) {
    if (!chain_ok()) return 7;
    uint16_t h;
    if (!find_block(segment, &h)) return 9;
    pokew(lin(h) + 1, kOwnerFree);
    return 0;
}

int resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
    *largest = 0;
    if (!chain_ok()) return 7;
    uint16_t h;
    if (!find_block(segment, &h)) return 9;
    // Adds up what the block could grow to without writing anything. Each free neighbour brings
    // its size plus its header: a block of 10 followed by a free 5 has room for 16.
    uint32_t room = mcb_size(h);
    char last = mcb_kind(h);
    for (uint16_t n = uint16_t(h + 1 + mcb_size(h)); last == 'M' && mcb_owner(n) == kOwnerFree;
         n = uint16_t(n + 1 + mcb_size(n))) {
        room += 1u + mcb_size(n);
        last = mcb_kind(n);
    }
    // The block keeps its old size when the request doesn't fit; largest tells how far it could
    // grow.
    if (room < paragraphs) {
        *largest = uint16_t(room);
        return 8;
    }
    // To grow, the block first swallows all the room and takes the kind of the last block joined,
    // then split gives back what is left over. Shrinking needs only the split.
    if (paragraphs > mcb_size(h)) {
        pokeb(lin(h), uint8_t(last));
        pokew(lin(h) + 3, uint16_t(room));
    }
    split(h, paragraphs);
    return 0;
}

uint16_t largest_block() {
    uint16_t seg = 0, largest = 0;
    // An allocation nobody can satisfy: the scan joins free neighbours and
    // reports the largest, as interrupt 21h 48h BX=FFFFh does.
    if (allocate(0xFFFF, &seg, &largest) == 0) return 0xFFFF;
    return largest;
}

bool arena(std::vector<Mcb>* out) {
    out->clear();
    for (int32_t s = kArenaFirstMcb; s > 0;) {
        uint16_t h = uint16_t(s);
        char k = mcb_kind(h);
        // On a broken chain the result is false, but out keeps the blocks read up to that point.
        if (k != 'M' && k != 'Z') return false;
        Mcb m{h, k, mcb_owner(h), mcb_size(h), {}};
        for (uint32_t i = 0; i < 8 && peekb(lin(h) + 8 + i); ++i)
            m.name += char(peekb(lin(h) + 8 + i));
        out->push_back(m);
        s = next_mcb(h);
        if (s < 0) return false;
    }
    return true;
}

// --- The running program ---------------------------------------------

uint16_t psp() { return ps().psp; }

// Read from the PSP at each call, so a program that changes its environment segment there is
// followed.
uint16_t environment_segment() { return ps().running ? peekw(lin(ps().psp) + 0x2C) : 0; }

const char* getenv(const char* name) {
    if (!ps().running || !name) return nullptr;
    size_t n = strlen(name);
    uint8_t* block = mem_at(lin(environment_segment()));
    size_t i = 0;
    while (i < kEnvStringsMax && block[i]) {
        const char* w = reinterpret_cast<const char*>(block + i);
        size_t len = strnlen(w, kEnvBytes - i);
        // The name is compared with its case, and the '=' right after it keeps PATH from matching
        // PATHEXT. The result points into the machine's memory, so it holds only while the
        // environment block stays in place.
        if (len > n && memcmp(w, name, n) == 0 && w[n] == '=') return w + n + 1;
        i += len + 1;
    }
    return nullptr;
}

std::string program_path() {
    if (!ps().running) return {};
    uint32_t a = lin(environment_segment());
    uint32_t i = 0;
    while (i + 1 < kEnvBytes && (peekb(a + i) || peekb(a + i + 1))) ++i;
    bool ok = false;
    // The scan stops at the NUL of the last word. One more NUL and the two-byte count follow, so
    // the path begins 4 bytes on: with the single word "A=1" the scan stops at 3 and the path is
    // at 7.
    return read_asciiz(a + i + 4, kPathMax, &ok);
}

std::string command_tail() {
    if (!ps().running) return {};
    uint32_t a = lin(ps().psp) + 0x80;
    std::string t;
    // The tail is read from the PSP as it is now, so it has to be fetched before a file search
    // writes over it. The count is held to kTailMax, as the program can change that byte.
    for (uint32_t i = 0; i < peekb(a) && i < kTailMax; ++i) t += char(peekb(a + 1 + i));
    return t;
}

std::string join_tail(const std::vector<std::string>& args) {
    std::string t;
    // Starts at 1 to leave out the program's name. Every argument gets a space in front, so a tail
    // with arguments begins with one, as DOS passes it.
    for (size_t i = 1; i < args.size(); ++i) t += " " + args[i];
    return t;
}

std::vector<std::string> split_tail(const std::string& tail) {
    std::vector<std::string> words;
    std::string w;
    bool in_word = false, quoted = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
            // A quote opens a word even with nothing inside, so "" yields an empty word. The
            // quotes are dropped, blanks between them are kept, and a quote left open runs to the
            // end of the tail.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            w += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(w);
    return words;
}

// Ends the program and the host process, so it doesn't return; process_int21 has cases that count
// on this. Type 3 means the program stays resident and keeps its blocks.
void terminate(uint8_t code, uint8_t type) {
    ProcessState& p = ps();
    if (p.running) {
        exec_log_exit(p.name, code);
        finish_program(type == 3);
    }
    // Kept in the image, where function 4Dh picks up both values.
    p.last_code = code;
    p.last_type = type;
    stop_watchdog();
    fflush(nullptr);
    exit(code);
}

bool set_environment_word(const std::string& word) {
    size_t eq = word.find('=');
    // A word needs a name in front of its '='. Only the name is put in capitals; the value keeps
    // its case.
    if (eq == std::string::npos || eq == 0) return false;
    std::string name = upper(word.substr(0, eq));
    std::vector<std::string> words = env_words(ps().env, sizeof ps().env), out;
    for (const auto& w : words)
        if (w.compare(0, name.size() + 1, name + "=") != 0) out.push_back(w);
    // With nothing after the '=', the word is just removed. Otherwise it goes to the end of the
    // list, even if it stood elsewhere before.
    if (eq + 1 < word.size()) out.push_back(name + word.substr(eq));
    return store_next_env(out);
}

std::vector<std::string> next_environment() { return env_words(ps().env, sizeof ps().env); }

void begin_program(const char* name, const std::vector<std::string>& args) {
    // A first argument with a backslash is taken as the program's DOS path; anything else falls
    // back to the name plus .EXE in the current directory.
    std::string path = !args.empty() && args[0].find('\\') != std::string::npos
                           ? full_dos_path(args[0])
                           : full_dos_path(upper(name) + ".EXE");
    start_program(path, join_tail(args).substr(0, kTailMax), next_environment());
}

// The counterpart of begin_program for a caller that goes on afterwards: it cleans up and records
// the code as terminate does, but the host process stays alive. Only the low 8 bits of the code
// are kept.
void end_program(int code) {
    ProcessState& p = ps();
    if (!p.running) return;
    exec_log_exit(p.name, code & 0xFF);
    finish_program(false);
    p.last_code = uint8_t(code);
    p.last_type = 0;
}

} // namespace dos

namespace {

// pcrun's path beside this program: the launcher is built into the same
// folder.
std::string launcher_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no NUL, so the length it returns sets the end. If it fails, the path becomes
    // ./pcrun.
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string();
    size_t s = p.rfind('/');
    return (s == std::string::npos ? std::string(".") : p.substr(0, s)) + "/pcrun";
}

} // namespace

int dos_program_main(int argc, char** argv, const char* name, int (*entry)(int, char**)) {
    using namespace process_internal;
    // Without the machine handed on (started by hand, not by pcrun or an
    // exec), a fresh machine would run the program unseen: a headless
    // machine without a bound or a script waits for ever.
    const char* fd = ::getenv(kImageFdVar);
    if (!fd || !*fd) {
        fprintf(stderr, "start it through pcrun: %s ... %s.EXE\n", launcher_path().c_str(),
                upper(name).c_str());
        exit(kStatusUsage);
    }
    start(name);
    ProcessState& p = ps();
    // An exec leaves the path and tail of the next program in the image, and these take precedence
    // over argv. The flag is cleared before the start, so the same request isn't taken up twice.
    if (p.pending) {
        p.pending = 0;
        start_program(p.pending_path, p.pending_tail, env_words(p.env, sizeof p.env));
    } else {
        std::vector<std::string> args(argv, argv + argc);
        // With a plain name in front, begin_program builds the DOS path from name and ignores the
        // host path in argv[0].
        if (!args.empty()) args[0] = name;
        dos::begin_program(name, args);
    }
    // The C start-up: argv[0] the program's own path, the tail's words.
    static std::vector<std::string> words;
    static std::vector<char*> args;
    words = dos::split_tail(dos::command_tail());
    words.insert(words.begin(), dos::program_path());
    args.clear();
    // The pointers are taken after the insert at the front, because that insert moves the strings.
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    int code = entry(int(words.size()), args.data());
    // No return follows, as terminate exits the process with the entry's code cut to 8 bits.
    dos::terminate(uint8_t(code), 0);
}

// --- Seams ------------------------------------------------------------

namespace dos_internal {

using namespace process_internal;

void process_boot() {
    ProcessState& p = ps();
    memset(&p, 0, sizeof p);
    p.magic = kProcessMagic;
    const Profile& prof = profile();
    // A kilobyte is 64 paragraphs, so 640 KB puts the top at segment A000h.
    p.top = uint16_t(uint32_t(prof.conventional_kb) * 64);
    uint32_t free_paras = prof.free_bytes / 16;
    // DOS's own block takes what the environment and PSP blocks of a
    // program and its free block leave.
    uint32_t fixed = uint32_t(kArenaFirstMcb) + 1 + kEnvParas + 1 + kPspParas + 1 + 1 + free_paras;
    // Without this check the subtraction below would wrap to a huge block.
    if (fixed >= p.top)
        PC_FAIL("profile %s leaves no room for DOS: %u bytes free of %u KB", prof.name,
                prof.free_bytes, unsigned(prof.conventional_kb));
    uint16_t system = uint16_t(p.top - fixed);
    write_mcb(kArenaFirstMcb, 'M', kOwnerDos, system);
    set_mcb_name(kArenaFirstMcb, "SC");
    uint16_t rest = uint16_t(kArenaFirstMcb + 1 + system);
    write_mcb(rest, 'Z', kOwnerFree, uint16_t(p.top - rest - 1));
    store_next_env(default_env(prof));
    set_vector(0x20, resident_stub(0x20));
    xms_internal::boot(prof);
}

void process_connect() {
    register_resident(0x20, int20_terminate);
    xms_internal::connect();
}

// Returns false for functions that belong to the other groups. Cases 00h, 31h and 4Ch have no
// return because terminate doesn't come back.
bool process_int21(Regs& r) {
    ProcessState& p = ps();
    uint16_t seg = 0, largest = 0;
    int err = 0;
    switch (r.ah) {
    case 0x00: dos::terminate(0, 0);
    case 0x31:
        // The resident part is raised to at least the size of the PSP, so a small DX can't cut
        // into it.
        if (p.running) dos::resize(p.psp, r.dx < kPspParas ? kPspParas : r.dx, &largest);
        dos::terminate(r.al, 3);
    case 0x48:
        err = dos::allocate(r.bx, &seg, &largest);
        if (!err) r.ax = seg;
        // BX changes only when memory is short; with a broken chain there is no size to report.
        if (err == 8) r.bx = largest;
        set_result(r, err);
        return true;
    case 0x49:
        set_result(r, dos::release(r.es));
        return true;
    case 0x4A:
        err = dos::resize(r.es, r.bx, &largest);
        if (err == 8) r.bx = largest;
        set_result(r, err);
        return true;
    case 0x4B:
        // Only subfunction 00h, load and run, is carried out; the others get error 1, invalid
        // function.
        set_result(r, r.al == 0x00 ? exec_registers(r) : 1);
        return true;
    case 0x4C: dos::terminate(r.al, 0);
    case 0x4D:
        r.al = p.last_code;
        r.ah = p.last_type;
        // The exit code can be read once: a second call finds zeros.
        p.last_code = 0;
        p.last_type = 0;
        return true;
    // Switching the PSP also changes who owns blocks allocated from now on, and which PSP
    // finish_program reads its vectors from.
    case 0x50: p.psp = r.bx; return true;
    case 0x51:
    case 0x62: r.bx = p.psp; return true;
    default: return false;
    }
}

} // namespace dos_internal

} // namespace pc
