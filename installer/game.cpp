// The installer's one module: screen routines, keys, the drive screen, the
// free-space check, the copy and the title routines.
#include "installer/game.h"

#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

namespace game {

const char* const txtfra[kTextCount] = {
    "Que voulez-vous installer ?   ",
    "",
    "[1] V32 Dust Lancer",
    "[2] Vermo Vorlan",
    "[3] Vermo Vorlan Mission Disk",
    "[4] Orv Vasta",
    "[5] D\x82mo d'Taruk2",            // Démo d'Taruk2
    "[6] D\x82mo de Hollow Hours",     // Démo de Hollow Hours
    "[7] D\x82mo de Murkels III",      // Démo de Murkels III
    "Taper la touche correspondant \x85 votre partition",  // à
    "Espace disque insuffisant [ENTER]",
    "Pour installer les missions de Vermo Vorlan Taper 'install'",
    "suivi de la lettre de la partition sur laquelle vous avez",
    "install\x82 Vermo Vorlan. Par exemple :",  // installé
    "          INSTALL C:",
    // si vous avez préalablement installé Vermo Vorlan sur votre partition C:
    // (octal: a hexadecimal escape would swallow the "a")
    "si vous avez pr\202alablement install\x82 Vermo Vorlan sur votre partition C:",
    // Si vous avez transféré vos fichiers de Vermo Vorlan sur un autre
    "Si vous avez transf\x82r\x82 vos fichiers de Vermo Vorlan sur un autre",
    // répertoire que : \PELVAR\VORLAN, taper entiérement le chemin d'accès
    "r\x82pertoire que : \\PELVAR\\VORLAN, taper enti\x82rement le chemin d'acc\x8As",
    // au répertoire aprés la lettre de la partition.
    "au r\x82pertoire apr\x82s la lettre de la partition.",
    "IMPORTANT : laisser un espace entre la lettre de la partition et",
    "le chemin d'acc\x8As. par exemple :",  // accès
    "          INSTALL D: \\GAMES\\VORLAN",
    // si vous avez transféré Vermo Vorlan dans le répertoire \GAMES\VORLAN
    "si vous avez transf\x82r\x82 Vermo Vorlan dans le r\x82pertoire \\GAMES\\VORLAN",
    "de la partition D:",
    "[8] Quitter",
    "Copie des fichiers...",
    "Taper install pour d\x82marrer.",  // Taper install pour démarrer.
    "Taper GO pour d\x82marrer.",       // Taper GO pour démarrer.
};

namespace {

// The names the program carries.
const char* const V32t = "V32";
const char* const Vermo = "Vorlan";
const char* const Mission = "mission";
const char* const Orv = "Orv";
const char* const Taruk2 = "Taruk2";
const char* const Hollow = "Hollow";
const char* const Murk3 = "Murk3";
const char* const pelvar = "Pelvar";
const char* const Brisolt = "Brisolt";
const char* const install = "INSTALL.EXE";
const char* const installc = "INSTALL.COM";

constexpr size_t kBuffBytes = 16384;
uint8_t buff[kBuffBytes];

constexpr uint8_t kBlueAttr = 0x1F;
constexpr uint8_t kGreyAttr = 0x07;
constexpr int kCols = 80;
constexpr int kRows = 25;

namespace dc = pc::dosc;

// Window's cells, written straight into the text memory.
void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    uint8_t* p = pc::mem_at(0xB8000u + uint32_t(row) * 160u + uint32_t(col) * 2u);
    p[0] = ch;
    p[1] = attr;
}

void put_char(int col, int row, uint8_t ch) {
    *pc::mem_at(0xB8000u + uint32_t(row) * 160u + uint32_t(col) * 2u) = ch;
}

void vprint(uint8_t attr, int x, int y, const char* fmt, va_list ap) {
    char text[512];
    dc::vsnprintf(text, sizeof text, fmt, ap);
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\t')
            out.append(8, ' ');
        else
            out += *p;
    }
    if (!out.empty() && out.back() == '\n') out += '\r';
    if (x > 0) dc::gotoxy(x, y);
    dc::textattr(attr);
    dc::cputs(out.c_str());
    dc::_setcursortype(dc::_NOCURSOR);
}

// A key: an extended one (its 00h and the scan code after it) counts as
// one key, so that its scan code is never taken for a character typed.
int key() {
    int c = dc::getch();
    if (c == 0) {
        dc::getch();
        return -1;
    }
    return c;
}

int chdir_to(const char* name) { return pc::dos::chdir(name); }

// A copy that went wrong: what failed named in the window (a folder or a
// file, with its drive and path), the key, the screen cleared as Done
// leaves it. A name too long for the window keeps its end.
int copy_failed(const std::string& what) {
    constexpr size_t kRoom = 38;  // inside the window, from column 23
    std::string name = what.size() > kRoom ? "..." + what.substr(what.size() - (kRoom - 3)) : what;
    Window(20, 10, 40, 5);
    Printf(23, 12, "Erreur de copie :\n");
    Printf(23, 13, "%s\n", name.c_str());
    Printf(23, 14, "[ENTER]\n");
    key();
    dc::textattr(kGreyAttr);
    dc::clrscr();
    return 1;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(toupper(uint8_t(c)));
    return s;
}

// drive (0 = A) with its current directory and a name in it.
std::string dos_name(uint8_t drive, const std::string& name) {
    std::string dir;
    if (pc::dos::getcwd(uint8_t(drive + 1), &dir) != pc::dos::kOk) dir.clear();
    std::string s = std::string(1, char('A' + drive)) + ":\\" + dir;
    if (!dir.empty()) s += '\\';
    return s + upper(name);
}

enum class Copied { Ok, SourceFailed, TargetFailed };

// One file of the title from the disc into the target's current
// directory. A target that could not be written completely is removed.
Copied copy_file(char disc_letter, const char* name) {
    char source[32];
    dc::snprintf(source, sizeof source, "%c:%s", disc_letter, name);
    uint16_t in = 0, out = 0;
    if (pc::dos::open(source, 0, &in) != pc::dos::kOk) return Copied::SourceFailed;
    if (pc::dos::create(name, 0, &out) != pc::dos::kOk) {
        pc::dos::close(in);
        return Copied::TargetFailed;
    }
    Copied r = Copied::Ok;
    for (;;) {
        uint16_t got = 0;
        if (pc::dos::read(in, buff, uint16_t(kBuffBytes), &got) != pc::dos::kOk) {
            r = Copied::SourceFailed;
            break;
        }
        uint16_t put = 0;
        if (got > 0 && (pc::dos::write(out, buff, got, &put) != pc::dos::kOk || put != got)) {
            r = Copied::TargetFailed;
            break;
        }
        if (got < kBuffBytes) break;
    }
    pc::dos::close(in);
    if (pc::dos::close(out) != pc::dos::kOk && r == Copied::Ok) r = Copied::TargetFailed;
    if (r != Copied::Ok) pc::dos::remove(name);
    return r;
}

struct Title {
    uint32_t limit;
    const char* disc_dir;
    const char* maker_dir;
    const char* title_dir;
    int final_text;
};

int copy_title(const Title& t) {
    uint8_t target = 0;
    uint8_t disc = uint8_t(pc::dos::current_drive() + 1);
    for (;;) {
        target = drive();
        // The disc drive itself is never a target: its files would be
        // re-created onto themselves.
        if (target != disc && has_room(place(target), t.limit)) break;
        noroom();
    }
    std::string disc_dir = dos_name(uint8_t(disc - 1), t.disc_dir);
    bool in_title = chdir_to(t.disc_dir) == pc::dos::kOk;
    docopy();
    if (!in_title) return copy_failed(disc_dir);
    char disc_letter = char('A' + disc - 1);
    std::string target_dir = std::string(1, char('A' + target - 1)) + ":\\" + upper(t.maker_dir) +
                             "\\" + upper(t.title_dir);
    pc::dos::select_drive(uint8_t(target - 1));
    // Every step must land on the target, or the copy would go elsewhere
    // (onto the disc itself, file by file).
    if (pc::dos::current_drive() != target - 1 || chdir_to("\\") != pc::dos::kOk)
        return copy_failed(target_dir);
    pc::dos::mkdir(t.maker_dir);  // an existing directory is reused
    if (chdir_to(t.maker_dir) != pc::dos::kOk) return copy_failed(target_dir);
    pc::dos::mkdir(t.title_dir);
    if (chdir_to(t.title_dir) != pc::dos::kOk) return copy_failed(target_dir);

    char pattern[8];
    dc::snprintf(pattern, sizeof pattern, "%c:*.*", disc_letter);
    pc::dos::Dta dta{};
    int found = pc::dos::find_first(pattern, 0, &dta);
    if (found != pc::dos::kOk && found != pc::dos::kErrNoMoreFiles &&
        found != pc::dos::kErrFileNotFound)
        return copy_failed(disc_dir);
    for (; found == pc::dos::kOk; found = pc::dos::find_next(&dta)) {
        char name[13];
        std::memcpy(name, dta.name, sizeof name);
        name[12] = 0;
        Copied c = copy_file(disc_letter, name);
        if (c == Copied::SourceFailed) return copy_failed(disc_dir + "\\" + name);
        if (c == Copied::TargetFailed) return copy_failed(target_dir + "\\" + name);
    }
    if (found != pc::dos::kErrNoMoreFiles && found != pc::dos::kErrFileNotFound)
        return copy_failed(disc_dir);
    Done(t.final_text);
    return 0;
}

int start_demo(const char* dir, const char* program) {
    if (chdir_to(dir) != pc::dos::kOk) return 255;
    // Its own name as argv[0] and nothing else: an empty command tail.
    pc::dos::exec(program, {program});
    return 255;
}

} // namespace

void Clrscr() {
    dc::_setcursortype(dc::_NOCURSOR);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) put_cell(col, row, 177, kBlueAttr);
}

void Window(int x, int y, int w, int h) {
    for (int row = y; row <= y + h; ++row)
        for (int col = x; col <= x + w; ++col) put_cell(col, row, ' ', kBlueAttr);
    for (int col = x; col <= x + w; ++col) {
        put_cell(col, y, 205, kBlueAttr);
        put_cell(col, y + h, 205, kBlueAttr);
    }
    for (int row = y; row <= y + h; ++row) {
        put_cell(x, row, 186, kBlueAttr);
        put_cell(x + w, row, 186, kBlueAttr);
    }
    put_char(x, y, 201);
    put_char(x + w, y, 187);
    put_char(x, y + h, 200);
    put_char(x + w, y + h, 188);
    dc::_setcursortype(dc::_NOCURSOR);
}

void Printf(int x, int y, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(kBlueAttr, x, y, fmt, ap);
    va_end(ap);
}

void Printf1(int x, int y, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(kGreyAttr, x, y, fmt, ap);
    va_end(ap);
}

char readkey() {
    for (;;) {
        int c = key();
        if (c >= '1' && c <= '9') return char(c);
    }
}

uint8_t readdrive() {
    for (;;) {
        int c = key();
        if (c >= 'C' && c <= 'Z') return uint8_t(c - 'A' + 1);
        if (c >= 'c' && c <= 'z') return uint8_t(c - 'a' + 1);
    }
}

uint8_t drive() {
    Clrscr();
    Window(13, 2, 53, 15);
    Printf(18, 4, "%s\n", txtfra[9]);
    for (int i = 0; i < 12; ++i)
        Printf(26, 6 + i, "[%c]                      [%c]\n", 'C' + i, 'O' + i);
    return readdrive();
}

uint32_t place(uint8_t drive) {
    pc::dos::DiskFree f{};
    // A drive that is not there, or cannot say, has no room.
    if (pc::dos::disk_free(drive, &f) != pc::dos::kOk) return 0;
    return uint32_t(f.free_clusters) * f.bytes_per_sector * f.sectors_per_cluster;
}

bool has_room(uint32_t free_bytes, uint32_t limit) { return free_bytes > limit; }

void noroom() {
    Window(20, 10, 40, 5);
    Printf(23, 13, "%s\n", txtfra[10]);
    key();
}

void docopy() {
    Window(20, 10, 40, 5);
    Printf(23, 13, "%s\n", txtfra[25]);
}

void Done(int text) {
    Window(20, 10, 40, 5);
    Printf(23, 13, "%s\n", txtfra[text]);
    key();
    dc::textattr(kGreyAttr);
    dc::clrscr();
}

int v32() { return copy_title({3821805, V32t, pelvar, V32t, 26}); }
int vermo() { return copy_title({3397565, Vermo, pelvar, Vermo, 26}); }
int orv() { return copy_title({5434967, Orv, Brisolt, Orv, 27}); }

int mission() {
    dc::textattr(kGreyAttr);
    dc::clrscr();
    for (int i = 0; i < 5; ++i) Printf1(2, 2 + i, "%s\n", txtfra[11 + i]);
    for (int row = 7; row <= 10; ++row) Printf1(2, row, "%s\n", txtfra[1]);
    for (int i = 0; i < 8; ++i) Printf1(2, 11 + i, "%s\n", txtfra[16 + i]);
    dc::gotoxy(1, 23);
    dc::clreol();
    chdir_to(Mission);
    return 0;
}

int taruk2() { return start_demo(Taruk2, installc); }
int hollow() { return start_demo(Hollow, install); }
int murk3() { return start_demo(Murk3, install); }

int game_main(int, char**) {
    Clrscr();
    Window(20, 1, 36, 20);
    Printf(23, 3, "%s\n", txtfra[0]);
    for (int i = 0; i < 7; ++i) Printf(23, 7 + 2 * i, "%s\n", txtfra[2 + i]);
    Printf(23, 21, "%s\n", txtfra[24]);
    switch (readkey()) {
    case '1': return v32();
    case '2': return vermo();
    case '3': return mission();
    case '4': return orv();
    case '5': return taruk2();
    case '6': return hollow();
    case '7': return murk3();
    case '8': return 0;
    default: return 57;  // "9": its character code
    }
}

} // namespace game
