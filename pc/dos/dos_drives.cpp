// Drives as host folders: mounting, DOS names, resolution through the
// folders without ever leaving them, the critical error of an absent drive,
// the attribute table and the free space.
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_devices.h"
#include "pc/dos/dos_files_internal.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/image.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::dos_internal {

// FilesState lives in the attached machine's image and shares Slot::Dos, so a field that pushes it
// past 64 KB has to stop the build here and not run into the rest of the slot.
static_assert(sizeof(FilesState) <= 0x10000, "the file side has the first 64 KB of Slot::Dos");

bool files_bound() { return attached(); }

// The reference points into the attached machine's image, so it is fetched again by each user and
// not kept across an attach. Code that may run with no machine attached asks files_bound() first,
// because this function ends in PC_FAIL.
FilesState& fst() {
    if (!attached()) PC_FAIL("a DOS service was called with no machine attached");
    return image().slot<FilesState>(Slot::Dos);
}

namespace {
// How many service or dispatch scopes are open at the moment; 0 means that no DOS service is
// running.
int service_depth = 0;
}

// Charges the cost of a DOS service once, at the outermost scope. A service that calls another one
// goes from depth 0 to 1 and pays, then from 1 to 2 and pays nothing.
ServiceScope::ServiceScope() {
    if (service_depth++ == 0) advance(kServiceCostPs);
}
ServiceScope::~ServiceScope() { --service_depth; }
// Raises the depth without charging, so a ServiceScope opened inside a dispatch costs no time.
DispatchScope::DispatchScope() { ++service_depth; }
DispatchScope::~DispatchScope() { --service_depth; }

// --- Names ---------------------------------------------------------------

namespace {

// Bytes from 80h up pass whatever the code page. Control characters and the space are refused
// before strchr runs, which also keeps a 0 byte from matching the string's terminator. The
// wildcards are in the refused set, so callers that accept them must test for them first.
bool name_char(uint8_t c) {
    if (c >= 0x80) return true;
    if (c <= 0x20 || c == 0x7F) return false;
    return !strchr("\"*+,./:;<=>?[\\]|", c);
}

// Plain ASCII only and independent of the host's locale; bytes from 80h up stay as they are.
char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

} // namespace

std::string upper(std::string s) {
    for (char& c : s) c = up(c);
    return s;
}

// Turns one part of a path that a program gave into its DOS form; *out is written only for
// Comp::Name. "longfilename.text" becomes "LONGFILE.TEX" and "file." becomes "FILE". The two dot
// names are tested first, since their empty base would otherwise make them Bad.
Comp parse_component(const std::string& in, bool wildcards, std::string* out) {
    if (in == ".") return Comp::Dot;
    if (in == "..") return Comp::DotDot;
    size_t dot = in.find('.');
    std::string base = in.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : in.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos) return Comp::Bad;
    for (const std::string* part : {&base, &ext})
        for (char c : *part) {
            bool wild = c == '*' || c == '?';
            if (wild ? !wildcards : !name_char(uint8_t(c))) return Comp::Bad;
        }
    // DOS cuts a long name silently.
    base = upper(base.substr(0, 8));
    ext = upper(ext.substr(0, 3));
    *out = ext.empty() ? base : base + "." + ext;
    return Comp::Name;
}

// The test for names found on the host is stricter than parse_component: nothing is cut, so
// "notes.markdown" is refused and stays invisible to DOS, while "notes.txt" becomes "NOTES.TXT".
// "." and ".." fail here too, on their empty base.
bool host_dos_name(const char* host, std::string* out) {
    size_t n = strlen(host);
    // 12 is 8 characters of base, the dot and 3 of extension.
    if (n == 0 || n > 12) return false;
    const char* dot = strchr(host, '.');
    size_t base = dot ? size_t(dot - host) : n;
    if (base == 0 || base > 8) return false;
    if (dot) {
        size_t ext = n - base - 1;
        if (ext == 0 || ext > 3 || strchr(dot + 1, '.')) return false;
    }
    for (size_t i = 0; i < n; ++i)
        if (host + i != dot && !name_char(uint8_t(host[i]))) return false;
    std::string name = upper(host);
    // A host file such as "nul.txt" is hidden, because resolve gives that name to the device and
    // the file could not be opened.
    if (find_device(name.substr(0, base)) >= 0) return false;
    *out = name;
    return true;
}

std::string to_template(const std::string& name) {
    std::string t(11, ' ');
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The dot names go whole into the base field; split at their first dot they would leave it
    // empty.
    if (name == "." || name == "..") {
        base = name;
        ext.clear();
    }
    auto fill = [&](const std::string& part, size_t at, size_t len) {
        for (size_t i = 0; i < len && i < part.size(); ++i) {
            if (part[i] == '*') {
                // A star fills the rest of its own field and whatever follows it there is ignored,
                // so "A*B" matches the same names as "A*".
                for (size_t j = i; j < len; ++j) t[at + j] = '?';
                return;
            }
            t[at + i] = part[i];
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return t;
}

// A '?' also matches the padding: "A?.*" takes "A" and "AB.TXT" but not "ABC". The template must
// come from to_template or have the same 11 characters in upper case.
bool template_match(const std::string& tmpl, const std::string& name) {
    std::string n = to_template(name);
    for (size_t i = 0; i < 11; ++i)
        if (tmpl[i] != '?' && tmpl[i] != n[i]) return false;
    return true;
}

// --- Resolution ----------------------------------------------------------

std::string join_dir(const std::vector<std::string>& dirs) {
    std::string s;
    for (const auto& d : dirs) {
        if (!s.empty()) s += '\\';
        s += d;
    }
    return s;
}

// The inverse of join_dir. Empty parts are dropped, so an empty string, the root, gives an empty
// list.
std::vector<std::string> split_dir(const char* dir) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = dir; *p; ++p) {
        if (*p == '\\') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string Resolved::dos_dir() const { return join_dir(dirs); }

// Gives the path from the drive's root with no drive letter and no leading backslash. The
// attribute table uses this same form as its key.
std::string Resolved::dos_path() const {
    std::string d = dos_dir();
    if (name.empty()) return d;
    return d.empty() ? name : d + "\\" + name;
}

// The object owns the descriptor that resolve opened, so it must outlive every use of dir_fd.
Resolved::~Resolved() {
    if (dir_fd >= 0) ::close(dir_fd);
}

int drive_of_letter(char letter) {
    char c = up(letter);
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

namespace {

// Opens one component at a time, and O_NOFOLLOW makes a symbolic link fail. This holds even if the
// host swaps a folder for a link between the lookup and the open.
int open_subdir(int dir_fd, const std::string& host) {
    return openat(dir_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::vector<DirEntry> list_dir(int dir_fd) {
    std::vector<DirEntry> out;
    // Opening "." again gives this scan its own read position, so the caller's dir_fd is not
    // moved. Once fdopendir succeeds the stream owns the new descriptor and closedir closes it.
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* d = fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    while (dirent* e = readdir(d)) {
        DirEntry en;
        if (!host_dos_name(e->d_name, &en.dos_name)) continue;
        struct stat st {};
        // Links are examined as links and not followed; the type test below then drops them along
        // with sockets, pipes and device nodes.
        if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        en.host_name = e->d_name;
        en.is_dir = S_ISDIR(st.st_mode);
        // DOS sizes have 32 bits, so a file of 4 GB or more is shown as FFFFFFFFh bytes.
        en.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
        en.mtime = int64_t(st.st_mtime);
        en.host_writable = (st.st_mode & S_IWUSR) != 0;
        out.push_back(en);
    }
    closedir(d);
    // Sorted by DOS name; of two host names that differ only in case, the
    // first in byte order is the one DOS sees.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        return a.dos_name != b.dos_name ? a.dos_name < b.dos_name : a.host_name < b.host_name;
    });
    // std::unique only removes neighbours, so it depends on the sort above. With "Readme.txt" and
    // "README.TXT" in one folder, the second sorts first and is kept.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const DirEntry& a, const DirEntry& b) { return a.dos_name == b.dos_name; }),
              out.end());
    return out;
}

// Searches through list_dir, so a name can be opened exactly when a directory listing shows it.
// The directory is read anew on each call, and dos_name must already be upper-cased. A directory
// that can't be read also gives Entry::None.
Entry lookup(int dir_fd, const std::string& dos_name, std::string* host_name) {
    for (const DirEntry& e : list_dir(dir_fd))
        if (e.dos_name == dos_name) {
            *host_name = e.host_name;
            return e.is_dir ? Entry::Dir : Entry::File;
        }
    return Entry::None;
}

// Walks from the drive's root one folder at a time, matching each DOS name to its host spelling.
// Returns a descriptor that the caller must close, or -1 if any step fails; *host_dir is written
// only on success.
int open_dir(int drive, const std::vector<std::string>& dirs, std::string* host_dir) {
    const DriveState& d = fst().drives[drive];
    int fd = ::open(d.root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string host = d.root;
    for (const auto& c : dirs) {
        std::string h;
        if (lookup(fd, c, &h) != Entry::Dir) {
            ::close(fd);
            return -1;
        }
        // The parent is needed only for this openat, so it is closed before the result is tested
        // and neither outcome leaks it.
        int next = open_subdir(fd, h);
        ::close(fd);
        if (next < 0) return -1;
        fd = next;
        host += "/" + h;
    }
    if (host_dir) *host_dir = host;
    return fd;
}

// Returns 0 or a DOS error. For Want::File a last name that doesn't exist is still a success, with
// Entry::None, so callers that need the file must check entry. With GAMES as the current
// directory, "..\SAVE\A.TXT" gives dirs {SAVE} and name A.TXT.
int resolve(const char* path, Want want, bool writing, Resolved* out) {
    using namespace dos;
    FilesState& s = fst();
    if (!path) return kErrPathNotFound;
    // The pointer comes from the caller, so at most kPathArgMax bytes are read while looking for
    // its end.
    size_t len = strnlen(path, kPathArgMax);
    if (len >= kPathArgMax) return kErrPathNotFound;
    std::string p(path, len);
    int drive = s.current_drive;
    if (p.size() >= 2 && p[1] == ':') {
        drive = drive_of_letter(p[0]);
        if (drive < 0) return kErrInvalidDrive;
        p = p.substr(2);
    }
    if (drive >= kDrives || !s.drives[drive].configured) return kErrInvalidDrive;
    // Comes before any host folder is opened, so an absent disk raises the critical error and
    // doesn't turn into a path error. The call can run a program's interrupt 24h handler.
    if (int err = ensure_present(drive, writing)) return err;
    out->drive = drive;

    std::vector<std::string> raw;
    bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
    {
        std::string cur;
        for (char c : p) {
            if (c == '\\' || c == '/') {
                raw.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // The text after the last separator is pushed even when empty, so raw has at least one
        // element and raw.back() below is valid for an empty path too.
        raw.push_back(cur);
    }
    // A relative path starts at the current directory of its own drive: "D:X" uses D's, even while
    // C is the current drive.
    std::vector<std::string> dirs = absolute ? std::vector<std::string>{} : split_dir(s.drives[drive].cwd);
    std::string last;
    if (want != Want::Dir) {
        last = raw.back();
        raw.pop_back();
    }
    // Works on the list of names alone; no folder is opened until the whole path has been reduced.
    // "X\..\Y" therefore resolves even where X doesn't exist.
    auto step = [&](const std::string& c, bool wild, std::string* name) -> int {
        if (c.empty()) return 0;  // "\\" and a trailing separator
        std::string n;
        switch (parse_component(c, wild, &n)) {
        case Comp::Dot: return 0;
        case Comp::DotDot:
            // Only climbing above the root fails.
            if (dirs.empty()) return kErrPathNotFound;
            dirs.pop_back();
            return 0;
        case Comp::Bad: return kErrPathNotFound;
        case Comp::Name:
            if (name) {
                *name = n;
            } else {
                dirs.push_back(n);
            }
            return 0;
        }
        return kErrPathNotFound;
    };
    for (const auto& c : raw)
        if (int err = step(c, false, nullptr)) return err;
    if (want != Want::Dir) {
        Comp k = Comp::Bad;
        std::string n;
        if (!last.empty()) k = parse_component(last, want == Want::Pattern, &n);
        // A path ending in "." or ".." names a directory: it is folded into dirs, name stays empty
        // and dot tells callers why. A path ending in a separator also leaves name empty, but
        // without dot.
        if (k == Comp::Dot || k == Comp::DotDot) {
            if (int err = step(last, false, nullptr)) return err;
            out->dot = true;
        } else if (!last.empty()) {
            if (k == Comp::Bad) return kErrPathNotFound;
            out->name = n;
        }
    }
    if (join_dir(dirs).size() > kDirMax) return kErrPathNotFound;
    out->dirs = dirs;
    out->dir_fd = open_dir(drive, dirs, &out->host_dir);
    if (out->dir_fd < 0) return kErrPathNotFound;
    if (out->dot) out->entry = Entry::Dir;
    // The directory has already been opened, so a device name in a folder that doesn't exist has
    // failed by now. The device is tested before the folder's files and wins over them.
    // Want::Pattern skips this, as a pattern has no single entry.
    if (!out->name.empty() && want == Want::File) {
        size_t dot = out->name.find('.');
        out->device = find_device(out->name.substr(0, dot));
        if (out->device < 0) out->entry = lookup(out->dir_fd, out->name, &out->host_name);
    }
    return 0;
}

// --- The critical error --------------------------------------------------

namespace {

// Calls interrupt 24h and returns the handler's answer from AL. AH is 1Eh for a read and 1Fh for a
// write; AL carries the drive, 0 for A.
uint8_t raise_critical_error(int drive, bool writing) {
    Regs r;
    // A disk error, fail and retry allowed, in the data area.
    r.ah = uint8_t(0x18 | 0x06 | (writing ? 0x01 : 0x00));
    r.al = uint8_t(drive);
    r.di = 0x0002;  // drive not ready
    r.bp = kBlockDeviceSeg;
    r.si = 0;
    int86(0x24, r);
    return r.al;
}

// Runs when the program has not put its own handler on the vector. Answer 3 makes ensure_present
// return kErrFailOnInt24 to the DOS call.
void int24_default(Regs& r) {
    log("critical error: drive %c: is not ready (%s); the program has no handler of its own, "
        "so the answer is Fail",
        char('A' + (r.al % kDrives)), (r.ah & 1) ? "writing" : "reading");
    r.al = 3;
}

} // namespace

// Returns 0 once the drive has its disk. Retry (1) looks at the flag again, so a handler that had
// set_drive_present put the disk back gets through; without that the handler is simply asked
// again. Abort (2) ends the program, and every other answer, Ignore (0) included, counts as Fail.
int ensure_present(int drive, bool writing) {
    for (;;) {
        if (fst().drives[drive].present) return 0;
        uint8_t answer = raise_critical_error(drive, writing);
        if (answer == 1) continue;
        if (answer == 2) {
            log("critical error on drive %c: answered Abort; the program ends", char('A' + drive));
            dos::terminate(0, 2);
        }
        return dos::kErrFailOnInt24;
    }
}

// --- Attributes ----------------------------------------------------------

namespace {

AttribEntry* attrib_entry(int drive, const std::string& path) {
    for (AttribEntry& e : fst().attribs)
        if (e.used && e.drive == drive && path == e.path) return &e;
    return nullptr;
}

// True for the path itself and for what lies under it: "GAMES" covers "GAMES" and "GAMES\A.TXT"
// but not "GAMES2", since the next character must be the end or a backslash.
bool beneath(const char* path, const std::string& dir) {
    size_t n = dir.size();
    return strncmp(path, dir.c_str(), n) == 0 && (path[n] == 0 || path[n] == '\\');
}

} // namespace

// Combines the table with the host. With no entry a file has the archive bit and a directory has
// none. A directory keeps only the low three bits, so a stored 02h reads as 12h. A file the host
// can't write shows read-only without any entry being made.
uint8_t attrib_of(int drive, const std::string& dos_path, bool is_dir, bool host_writable) {
    const AttribEntry* e = attrib_entry(drive, dos_path);
    uint8_t a = e ? e->attrib : uint8_t(is_dir ? 0 : dos::kAttrArchive);
    if (is_dir) a = uint8_t((a & 0x07) | dos::kAttrDirectory);
    if (!host_writable) a |= dos::kAttrReadOnly;
    return a;
}

bool attrib_store(int drive, const std::string& dos_path, uint8_t attrib) {
    if (dos_path.size() > kFilePathMax) return false;
    AttribEntry* e = attrib_entry(drive, dos_path);
    // Only attributes that differ from what attrib_of assumes take up a slot. A file with
    // attribute 0 does need one, because a file without an entry reads as archive.
    if (attrib == dos::kAttrArchive || ((attrib & 0x07) == 0 && (attrib & dos::kAttrDirectory))) {
        if (e) e->used = 0;  // the plain attributes need no entry
        return true;
    }
    if (!e)
        for (AttribEntry& f : fst().attribs)
            if (!f.used) {
                e = &f;
                break;
            }
    if (!e) {
        log("the attribute table is full (%d files); attributes of %c:\\%s not kept", kAttribs,
            char('A' + drive), dos_path.c_str());
        return false;
    }
    e->used = 1;
    e->drive = uint8_t(drive);
    e->attrib = attrib;
    snprintf(e->path, sizeof e->path, "%s", dos_path.c_str());
    return true;
}

// Drops the marks of a path and of all that lies beneath it, so a new file of the same name starts
// with plain attributes.
void attrib_forget(int drive, const std::string& dos_path) {
    for (AttribEntry& e : fst().attribs)
        if (e.used && e.drive == drive && beneath(e.path, dos_path)) e.used = 0;
}

void attrib_move(int drive, const std::string& from, const std::string& to) {
    for (AttribEntry& e : fst().attribs)
        if (e.used && e.drive == drive && beneath(e.path, from)) {
            // Only the front of the path changes: moving "A" to "B" turns "A\X.TXT" into
            // "B\X.TXT". A result too long for the table loses its entry, and that file goes back
            // to plain attributes.
            std::string moved = to + std::string(e.path + from.size());
            if (moved.size() > kFilePathMax) {
                e.used = 0;
            } else {
                snprintf(e.path, sizeof e.path, "%s", moved.c_str());
            }
        }
}

// --- Space ---------------------------------------------------------------

uint64_t cluster_bytes(const DriveState& d) {
    // Widened before the multiplication so that the product can't overflow. mount refuses a zero
    // in either factor, which clusters_for relies on when it divides.
    return uint64_t(d.sectors_per_cluster) * d.bytes_per_sector;
}

static uint64_t clusters_for(const DriveState& d, uint64_t bytes) {
    uint64_t c = cluster_bytes(d);
    // Rounds up to whole clusters: with 4096-byte clusters, 0 bytes take 0, 1 byte takes 1 and
    // 4097 bytes take 2.
    return (bytes + c - 1) / c;
}

// The largest size a file may reach: its own clusters, the unused end of the last one included,
// plus the free ones. With 4096-byte clusters, 5000 bytes and 3 free, that is (2 + 3) * 4096 =
// 20480.
uint64_t growth_limit(const DriveState& d, uint64_t size) {
    return (clusters_for(d, size) + d.free_clusters) * cluster_bytes(d);
}

// Moves the free count by whole clusters. Shrinking from 5000 to 4000 bytes with 4096-byte
// clusters goes from 2 to 1 and gives one back; growth inside the last cluster changes nothing.
// The result is held within 0 and UINT32_MAX.
void account(DriveState& d, uint64_t old_size, uint64_t new_size) {
    int64_t delta = int64_t(clusters_for(d, new_size)) - int64_t(clusters_for(d, old_size));
    int64_t f = int64_t(d.free_clusters) - delta;
    d.free_clusters = f < 0 ? 0 : f > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(f);
}

// --- Time ----------------------------------------------------------------

void host_to_dos_time(int64_t t, uint16_t* time, uint16_t* date) {
    time_t tt = time_t(t);
    struct tm tm {};
    // UTC here and timegm in the other direction, so a time survives the round trip whatever the
    // host's time zone, apart from the odd second that DOS can't hold.
    gmtime_r(&tt, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *time = 0;
        *date = (1 << 5) | 1;  // 1 January 1980
        return;
    }
    // The DOS year has 7 bits counted from 1980, so 1980 + 127 = 2107 is the last one.
    if (year > 2107) year = 2107;
    *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

int64_t dos_to_host_time(uint16_t time, uint16_t date) {
    struct tm tm {};
    tm.tm_year = 1980 + (date >> 9) - 1900;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    // timegm normalises fields out of range: day 0 becomes the last day of the month before.
    return int64_t(timegm(&tm));
}

// --- Drives --------------------------------------------------------------

namespace {

bool parse_u16(const std::string& s, uint32_t lo, uint32_t hi, uint16_t* out) {
    // Five digits at most keep v under 100000, so the sum can't overflow before the range test. On
    // failure *out is left alone.
    if (s.empty() || s.size() > 5) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = uint16_t(v);
    return true;
}

// Empty fields are kept and the result has at least one element: "a,,b" gives three, and a text
// ending in the separator gives an empty last one.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(sep, i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) return out;
        i = j + 1;
    }
}

bool valid_label(const std::string& l) {
    if (l.empty() || l.size() > 11) return false;
    for (char c : l)
        if (!(name_char(uint8_t(c)) || c == ' ')) return false;
    return true;
}

// Missing is a well-formed mark whose file can't be found. The marks file logs it and goes on,
// while PC_ATTRIB treats it as an error like Bad.
enum class MarkResult { Set, Bad, Missing };

// One mark "PATH=LETTERS": a DOS path, or with on_drive a path from that
// drive's root.
MarkResult apply_mark(const std::string& item, const int* on_drive, std::string* why) {
    using namespace dos;
    size_t eq = item.rfind('=');
    if (eq == std::string::npos) {
        *why = "expected <DOS path>=<letters R, H, S, A>";
        return MarkResult::Bad;
    }
    uint8_t a = 0;
    for (char c : item.substr(eq + 1)) {
        const char* letters = "RHSA";
        const char* at = strchr(letters, up(c));
        // strchr also finds the terminator, so a 0 byte has to be refused on its own.
        if (!c || !at) {
            *why = std::string("unknown attribute letter '") + c + "'";
            return MarkResult::Bad;
        }
        // R, H and S stand at 0, 1 and 2 and give bits 1, 2 and 4, so "RH" is 3. The archive bit
        // doesn't follow that row and is named. No letters at all gives 0, which takes the archive
        // bit off a file.
        a |= uint8_t(at - letters == 3 ? kAttrArchive : 1 << (at - letters));
    }
    std::string path = item.substr(0, eq);
    if (on_drive) {
        if (path.empty() || path.find(':') != std::string::npos) {
            *why = "\"" + path + "\" is not a path from the drive's root";
            return MarkResult::Bad;
        }
        // The path is made absolute and given its drive, so the current drive and directory have
        // no say: on drive D, "GAMES\A.TXT" becomes "D:\GAMES\A.TXT".
        if (path[0] != '\\' && path[0] != '/') path = "\\" + path;
        path = std::string(1, char('A' + *on_drive)) + ":" + path;
    }
    // Set as the builder says, a CD's files too.
    Resolved r;
    int err = resolve(path.c_str(), Want::File, false, &r);
    if (!err && (r.name.empty() || r.device >= 0 || r.entry == Entry::None)) err = kErrFileNotFound;
    if (err) {
        *why = "no file " + path + " (DOS error " + std::to_string(err) + ")";
        return MarkResult::Missing;
    }
    if (!attrib_store(r.drive, r.dos_path(), r.entry == Entry::Dir ? uint8_t(a | kAttrDirectory) : a)) {
        *why = "the attribute table is full";
        return MarkResult::Bad;
    }
    return MarkResult::Set;
}

// The marks file at the top of drive d's folder, when there is one.
bool apply_attrib_file(int d, std::string* error) {
    DriveState& ds = fst().drives[d];
    std::string file = std::string(ds.root) + "/" + dos::kAttribFileName;
    FILE* f = fopen(file.c_str(), "rb");
    // The marks file is optional, so one that can't be opened is no error.
    if (!f) return true;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    // The marks belong to the disk, in its drive or not.
    uint8_t present = ds.present;
    // Without this, resolving a mark on an absent drive would raise interrupt 24h during
    // configuration. The loop leaves by break and not by return, so the old value is always put
    // back below.
    ds.present = 1;
    bool ok = true;
    int line_no = 0;
    for (std::string line : split(text, '\n')) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string why;
        MarkResult m = apply_mark(line, &d, &why);
        if (m == MarkResult::Missing) {
            log("%s line %d: %s; the mark is skipped", file.c_str(), line_no, why.c_str());
        } else if (m == MarkResult::Bad) {
            *error = file + " line " + std::to_string(line_no) + ": " + why;
            ok = false;
            break;
        }
    }
    fst().drives[d].present = present;
    return ok;
}

} // namespace

} // namespace pc::dos_internal

namespace pc::dos {

using namespace dos_internal;

// Every check comes before the drive's state is touched, so a refused mount leaves the drive as it
// was.
bool mount(char letter, const DriveConfig& c, std::string* error) {
    int d = drive_of_letter(letter);
    auto fail = [&](const std::string& why) {
        *error = std::string("drive ") + char(letter) + ": " + why;
        return false;
    };
    if (d < 0) return fail("is not a drive letter (A to Z)");
    char real[PATH_MAX];
    // The root is stored absolute and with its links resolved, so a later change of the host's
    // working directory doesn't move the drive.
    if (!realpath(c.folder.c_str(), real)) return fail("its folder \"" + c.folder + "\" is not there");
    struct stat st {};
    if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("\"" + c.folder + "\" is not a folder");
    if (strlen(real) >= kRootMax) return fail("the path of its folder is too long");
    if (c.sectors_per_cluster == 0 || c.bytes_per_sector == 0)
        return fail("sectors per cluster and bytes per sector must not be 0");
    if (c.free_clusters > 0xFFFF) return fail("at most 65535 free clusters");
    if (!c.label.empty() && !valid_label(c.label)) return fail("\"" + c.label + "\" is not a volume label");
    DriveState& ds = fst().drives[d];
    // Also clears the current directory, so a newly mounted drive starts at its root.
    memset(&ds, 0, sizeof ds);
    ds.configured = 1;
    ds.present = c.present;
    ds.read_only = c.cd ? kCdDrive : c.read_only ? 1 : 0;
    ds.sectors_per_cluster = c.sectors_per_cluster;
    ds.bytes_per_sector = c.bytes_per_sector;
    // A negative count means that none was given: a read-only drive then has 0 free clusters and
    // any other has 65535. The total below follows the free count but falls back to 65535, so it
    // isn't 0.
    ds.free_clusters = c.free_clusters >= 0 ? uint32_t(c.free_clusters) : ds.read_only ? 0 : 0xFFFF;
    ds.total_clusters = ds.free_clusters ? ds.free_clusters : 0xFFFF;
    ds.has_label = !c.label.empty();
    snprintf(ds.label, sizeof ds.label, "%s", upper(c.label).c_str());
    snprintf(ds.root, sizeof ds.root, "%s", real);
    return true;
}

void unmount(char letter) {
    int d = drive_of_letter(letter);
    if (d >= 0) memset(&fst().drives[d], 0, sizeof(DriveState));
}

bool drive_configured(char letter) {
    int d = drive_of_letter(letter);
    return d >= 0 && fst().drives[d].configured;
}

bool drive_present(char letter) {
    int d = drive_of_letter(letter);
    return d >= 0 && fst().drives[d].configured && fst().drives[d].present;
}

// The order of the words doesn't matter, but the order of the stages does: drives are mounted,
// then the current drive and directory are set, then the marks are applied through resolve. Words
// with other names are ignored. A failure does not undo the stages already done.
bool configure(const std::vector<std::string>& words, std::string* error) {
    DriveConfig cfg[kDrives];
    bool have[kDrives] = {};
    std::string cwd, attribs;
    bool have_cwd = false;
    auto fail = [&](const std::string& word, const std::string& why) {
        *error = word + ": " + why;
        return false;
    };
    // Drives first, then what refers to them.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& w : words) {
            size_t eq = w.find('=');
            if (eq == std::string::npos) continue;
            std::string name = w.substr(0, eq), value = w.substr(eq + 1);
            if (pass == 0 && name.size() == 10 && name.compare(0, 9, "PC_DRIVE_") == 0) {
                int d = drive_of_letter(name[9]);
                if (d < 0 || name[9] != up(name[9])) return fail(w, "not a drive letter (A to Z)");
                DriveConfig& c = cfg[d];
                // Flags come last, so a folder may hold commas.
                for (;;) {
                    // Flags are peeled off the end until something else turns up: "/a,b,ro" sets
                    // read_only and leaves "/a,b" as the folder.
                    size_t comma = value.rfind(',');
                    if (comma == std::string::npos) break;
                    std::string flag = value.substr(comma + 1);
                    if (flag == "ro") {
                        c.read_only = true;
                    } else if (flag == "cd") {
                        c.read_only = c.cd = true;
                    } else if (flag == "absent") {
                        c.present = false;
                    } else {
                        break;
                    }
                    value.resize(comma);
                }
                if (value.empty()) return fail(w, "no folder given");
                c.folder = value;
                have[d] = true;
            } else if (pass == 1 && name.size() == 15 && name.compare(0, 14, "PC_DRIVE_FREE_") == 0) {
                int d = drive_of_letter(name[14]);
                if (d < 0 || !have[d]) return fail(w, "names no drive given by PC_DRIVE_x");
                std::vector<std::string> f = split(value, ',');
                uint16_t spc, clusters, bps;
                if (f.size() != 3 || !parse_u16(f[0], 1, 0xFFFF, &spc) ||
                    !parse_u16(f[1], 0, 0xFFFF, &clusters) || !parse_u16(f[2], 1, 0xFFFF, &bps))
                    return fail(w, "expected <sectors per cluster>,<free clusters>,<bytes per "
                                   "sector>, each 1 to 65535 (free clusters from 0)");
                cfg[d].sectors_per_cluster = spc;
                cfg[d].free_clusters = clusters;
                cfg[d].bytes_per_sector = bps;
            } else if (pass == 1 && name.size() == 16 && name.compare(0, 15, "PC_DRIVE_LABEL_") == 0) {
                int d = drive_of_letter(name[15]);
                if (d < 0 || !have[d]) return fail(w, "names no drive given by PC_DRIVE_x");
                if (!valid_label(value)) return fail(w, "not a volume label (1 to 11 characters)");
                cfg[d].label = value;
            } else if (pass == 1 && name == "PC_CWD") {
                cwd = value;
                have_cwd = true;
            } else if (pass == 1 && name == "PC_ATTRIB") {
                attribs = value;
            } else if (pass == 1 && name == "PC_DOS_VERSION") {
                std::vector<std::string> v = split(value, '.');
                uint16_t major, minor;
                if (v.size() != 2 || !parse_u16(v[0], 2, 9, &major) || !parse_u16(v[1], 0, 99, &minor))
                    return fail(w, "expected <major>.<minor>, for example 5.0");
                set_version(uint8_t(major), uint8_t(minor));
            }
        }
    for (int d = 0; d < kDrives; ++d)
        if (have[d] && !mount(char('A' + d), cfg[d], error)) return false;
    FilesState& s = fst();
    if (!s.drives[s.current_drive].configured)
        for (int d = 2; d < kDrives + 2; ++d)
            if (s.drives[d % kDrives].configured) {
                s.current_drive = uint8_t(d % kDrives);
                break;
            }
    if (have_cwd) {
        std::string w = "PC_CWD=" + cwd;
        // A drive letter in PC_CWD also makes that drive current, besides setting its directory.
        if (cwd.size() >= 2 && cwd[1] == ':') {
            int d = drive_of_letter(cwd[0]);
            if (d < 0 || !s.drives[d].configured) return fail(w, "names no drive given by PC_DRIVE_x");
            s.current_drive = uint8_t(d);
        }
        if (int err = chdir(cwd.c_str()))
            return fail(w, "no such directory (DOS error " + std::to_string(err) + ")");
    }
    // Each drive's own marks first, then the word's, which win.
    for (int d = 0; d < kDrives; ++d)
        if (s.drives[d].configured && !apply_attrib_file(d, error)) return false;
    if (!attribs.empty())
        for (const std::string& item : split(attribs, ';')) {
            std::string why;
            // Each item must take effect, so a missing file fails the configuration, and so does
            // the empty item left by a trailing ';'.
            if (apply_mark(item, nullptr, &why) != MarkResult::Set)
                return fail("PC_ATTRIB=" + attribs, why);
        }
    return true;
}

} // namespace pc::dos

namespace pc::dos_internal {

// Only the flag changes; the folder, current directory and marks stay for when the disk returns.
// Returns false for a drive that isn't configured.
bool set_drive_present(char letter, bool present) {
    int d = drive_of_letter(letter);
    if (d < 0 || !fst().drives[d].configured) return false;
    fst().drives[d].present = present;
    log("drive %c: %s", char('A' + d), present ? "has its disk back" : "has no disk in it");
    return true;
}

bool resolve_path(const std::string& dos_path, std::string* host_path, int* dos_error) {
    Resolved r;
    int err = resolve(dos_path.c_str(), Want::File, false, &r);
    // Devices, the root and paths ending in a dot name have no host file name to return. A
    // directory given by its own name does pass.
    if (!err && (r.device >= 0 || r.dot || r.name.empty())) err = dos::kErrAccessDenied;
    if (!err && r.entry == Entry::None) err = dos::kErrFileNotFound;
    if (err) {
        *dos_error = err;
        return false;
    }
    *host_path = r.host_dir + "/" + r.host_name;
    *dos_error = 0;
    return true;
}

// raise_critical_error reaches this handler through the interrupt vector, so it must be registered
// before a path on an absent drive is resolved.
void register_critical_error_resident() { register_resident(0x24, int24_default); }

} // namespace pc::dos_internal
