// The directory search (find first, find next) and its disk transfer area.
// The 21 bytes a search keeps in the DTA hold the drive, the name template,
// the attributes asked for, the position in the sorted listing and a slot
// of the image's search table (with a serial, so that a stale DTA finds
// nothing rather than another search's directory).
#include "pc/dos/dos_files_internal.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::dos_internal {

namespace {

using namespace dos;

struct Item {
    std::string name;  // as the DTA shows it
    std::string match; // as the template is compared with it
    uint8_t attrib;
    uint32_t size;
    uint16_t time, date;
};

constexpr uint8_t kHiddenKinds = kAttrHidden | kAttrSystem | kAttrDirectory;

bool wanted(uint8_t a, uint8_t search) {
    if (search == kAttrVolume) return a & kAttrVolume;  // the label and nothing else
    if (a & kAttrVolume) return search & kAttrVolume;
    return (a & kHiddenKinds & ~search) == 0;
}

// What the search walks over: the volume label (in the root), "." and ".."
// (elsewhere), then the entries in sorted order.
std::vector<Item> listing(int drive, const std::vector<std::string>& dirs, int dir_fd) {
    std::vector<Item> out;
    const DriveState& d = fst().drives[drive];
    struct stat st {};
    fstat(dir_fd, &st);
    uint16_t dtime = 0, ddate = 0;
    host_to_dos_time(int64_t(st.st_mtime), &dtime, &ddate);
    std::string prefix = join_dir(dirs);
    if (!prefix.empty()) prefix += '\\';
    if (dirs.empty() && d.has_label) {
        std::string l = d.label;
        l.resize(11, ' ');
        Item it{l.size() > 8 ? l.substr(0, 8) + "." + l.substr(8) : l, "", kAttrVolume, 0, dtime, ddate};
        while (!it.name.empty() && (it.name.back() == ' ' || it.name.back() == '.')) it.name.pop_back();
        // The label is compared over its 11 characters as they stand.
        it.match = l.substr(0, 8);
        while (!it.match.empty() && it.match.back() == ' ') it.match.pop_back();
        std::string e = l.substr(8);
        while (!e.empty() && e.back() == ' ') e.pop_back();
        if (!e.empty()) it.match += "." + e;
        out.push_back(it);
    }
    if (!dirs.empty())
        for (const char* n : {".", ".."}) out.push_back({n, n, kAttrDirectory, 0, dtime, ddate});
    for (const DirEntry& e : list_dir(dir_fd)) {
        Item it;
        it.name = it.match = e.dos_name;
        it.attrib = attrib_of(drive, prefix + e.dos_name, e.is_dir, e.host_writable);
        it.size = e.is_dir ? 0 : e.size;
        host_to_dos_time(e.mtime, &it.time, &it.date);
        out.push_back(it);
    }
    return out;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }

int next_match(Dta* dta) {
    FilesState& s = fst();
    uint8_t* k = dta->reserved;
    int drive = k[0] - 1;
    uint8_t slot = k[15];
    if (drive < 0 || drive >= kDrives || slot >= kSearches || !s.drives[drive].configured ||
        s.searches[slot].serial != get32(k + 16) || s.searches[slot].drive != drive)
        return kErrNoMoreFiles;
    if (int err = ensure_present(drive, false)) return err;
    std::vector<std::string> dirs = split_dir(s.searches[slot].dir);
    int fd = open_dir(drive, dirs, nullptr);
    if (fd < 0) return kErrNoMoreFiles;
    std::vector<Item> items = listing(drive, dirs, fd);
    ::close(fd);
    std::string tmpl(reinterpret_cast<const char*>(k + 1), 11);
    uint8_t search = k[12];
    for (size_t i = get16(k + 13); i < items.size(); ++i) {
        const Item& it = items[i];
        if (!wanted(it.attrib, search) || !template_match(tmpl, it.match)) continue;
        put16(k + 13, uint16_t(i + 1));
        dta->attrib = it.attrib;
        dta->time = it.time;
        dta->date = it.date;
        dta->size = it.size;
        memset(dta->name, 0, sizeof dta->name);
        memcpy(dta->name, it.name.data(), std::min(it.name.size(), sizeof dta->name - 1));
        return 0;
    }
    put16(k + 13, uint16_t(items.size() > 0xFFFF ? 0xFFFF : items.size()));
    return kErrNoMoreFiles;
}

} // namespace

FarPtr current_dta() {
    const FilesState& s = fst();
    return s.dta_set ? FarPtr::from_dword(s.dta) : kFallbackDta;
}

} // namespace pc::dos_internal

namespace pc::dos {

using namespace dos_internal;

int find_first(const char* pattern, uint16_t attrib, Dta* dta) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(pattern, Want::Pattern, false, &r)) return err;
    if (r.name.empty() || r.dot) return kErrPathNotFound;
    FilesState& s = fst();
    s.search_serial += 1;
    if (s.search_serial == 0) s.search_serial = 1;
    uint8_t slot = uint8_t(s.search_serial % kSearches);
    SearchSlot& sl = s.searches[slot];
    sl.serial = s.search_serial;
    sl.drive = uint8_t(r.drive);
    snprintf(sl.dir, sizeof sl.dir, "%s", r.dos_dir().c_str());
    uint8_t* k = dta->reserved;
    memset(k, 0, sizeof dta->reserved);
    k[0] = uint8_t(r.drive + 1);
    memcpy(k + 1, to_template(r.name).data(), 11);
    k[12] = uint8_t(attrib);
    k[15] = slot;
    for (int i = 0; i < 4; ++i) k[16 + i] = uint8_t(sl.serial >> (8 * i));
    return next_match(dta);
}

int find_next(Dta* dta) {
    ServiceScope scope;
    return next_match(dta);
}

} // namespace pc::dos
