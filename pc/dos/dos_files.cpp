// DOS handles, files and directories over the drives' host folders. Every
// host call is made relative to a directory opened by walking the drive
// from its root (openat, no symbolic link followed), so a name can never
// reach outside its drive.
#include "pc/dos/dos_devices.h"
#include "pc/dos/dos_files_internal.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::dos_internal {

namespace {

using namespace dos;

// Gives null both for a number past the table and for a closed slot, so the callers answer the two
// with the same invalid-handle error. The pointer leads into the shared table itself: what a
// caller changes through it is the handle's state.
HandleState* handle_of(uint16_t h) {
    if (h >= kHandleCount) return nullptr;
    HandleState& s = fst().handles[h];
    return s.kind == kClosed ? nullptr : &s;
}

// Takes the lowest closed number, as DOS does; programs redirect output by closing handle 1 and
// opening a file, which then becomes handle 1. Nothing is reserved here: the slot stays closed
// until it is filled, so a caller that fails in between has nothing to undo.
int free_handle() {
    for (int i = 0; i < kHandleCount; ++i)
        if (fst().handles[i].kind == kClosed) return i;
    return -1;
}

void open_device_handle(int h, int device, uint8_t access) {
    HandleState& s = fst().handles[h];
    s = HandleState{};
    s.kind = kDevice;
    s.device = uint8_t(device);
    s.access = access;
    s.fd = -1;
}

// The slot takes over fd, which close_handle closes later. The position is kept in the slot and
// not in the host descriptor, because read and write use pread and pwrite with an explicit offset.
void open_file_handle(int h, int fd, int drive, uint8_t access, bool written) {
    HandleState& s = fst().handles[h];
    s = HandleState{};
    s.kind = kFile;
    s.fd = fd;
    // A descriptor number means something only in the process that holds it, so the owner is kept
    // beside it and checked before the descriptor is closed.
    s.pid = int32_t(getpid());
    s.drive = uint8_t(drive);
    s.access = access;
    s.written = written;
    s.pos = 0;
}

uint64_t host_size(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

bool writable_mode(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// A file that has another name is not written: that name may lie outside
// the drive's folder (a hard link), as a symbolic link's target may.
bool single_name(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_nlink == 1;
}

// When the entry cannot be examined it counts as writable, so a failed fstatat alone does not make
// it look read-only.
uint8_t attrib_of_entry(const Resolved& r) {
    struct stat st {};
    bool w = fstatat(r.dir_fd, r.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || writable_mode(st);
    return attrib_of(r.drive, r.dos_path(), r.entry == Entry::Dir, w);
}

// Sets both host times from the DOS clock. A packed DOS time counts seconds in steps of two, so
// the odd second is added back: 45 packs as 22, which unpacks to 44, and 45 % 2 restores the 1.
void stamp(int fd) {
    Date d = get_date();
    Time t = get_time();
    int64_t when = dos_to_host_time(pack_time(t), pack_date(d)) + t.second % 2;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(when);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    futimens(fd, ts);
}

// Closes the host descriptor only in the process that owns it; for another process's slot the same
// number could be an unrelated file here. The stamp must come before the close, as it needs the
// descriptor. Clearing the slot sets kind to 0, which is kClosed.
void close_handle(HandleState& s) {
    if (s.kind == kFile && s.fd >= 0 && s.pid == int32_t(getpid())) {
        if (s.written) stamp(s.fd);
        ::close(s.fd);
    }
    s = HandleState{};
}

// Shared by create and create_new, which differ only in what an existing file means: cut to
// nothing, or an error. Volume labels and directories are refused by their attribute bits before
// the path is looked at.
int create_common(const char* path, uint16_t attrib, bool must_be_new, uint16_t* handle) {
    if (attrib & (kAttrVolume | kAttrDirectory)) return kErrAccessDenied;
    Resolved r;
    if (int err = resolve(path, Want::File, true, &r)) return err;
    // The handle is found before the file is touched, so a full table neither creates a file nor
    // empties one.
    int h = free_handle();
    if (h < 0) return kErrTooManyFiles;
    if (r.device >= 0) {
        open_device_handle(h, r.device, 2);
        *handle = uint16_t(h);
        return 0;
    }
    if (r.name.empty()) return kErrPathNotFound;
    if (r.dot || r.entry == Entry::Dir) return kErrAccessDenied;
    DriveState& d = fst().drives[r.drive];
    if (d.read_only) return kErrAccessDenied;
    int fd;
    if (r.entry == Entry::File) {
        if (must_be_new) return kErrFileExists;
        if (attrib_of_entry(r) & kAttrReadOnly) return kErrAccessDenied;
        // Opened without O_TRUNC on purpose: the single-name check needs an open descriptor, and
        // the contents must still be there if it refuses the file.
        fd = openat(r.dir_fd, r.host_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return kErrAccessDenied;
        if (!single_name(fd)) {
            ::close(fd);
            return kErrAccessDenied;
        }
        // The old size has to be read before the cut, since afterwards it is 0 and the drive would
        // not get the file's space back.
        account(d, host_size(fd), 0);
        if (ftruncate(fd, 0) != 0) {
            ::close(fd);
            return kErrAccessDenied;
        }
    } else {
        // O_EXCL keeps an entry that resolve did not report, or that appeared since, from being
        // opened or overwritten. The DOS name is used because host_name is filled only when an
        // entry exists.
        fd = openat(r.dir_fd, r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return errno == EEXIST ? kErrAccessDenied : kErrPathNotFound;
    }
    // Keeps the read-only, hidden and system bits and adds archive: 0x01 is stored as 0x21, and 0
    // as 0x20. A read-only attribute limits later opens, not this handle, which gets read and
    // write access below.
    attrib_store(r.drive, r.dos_path(), uint8_t((attrib & 0x07) | kAttrArchive));
    // Marked as written from the start, so that a file created and closed without a write still
    // gets the DOS clock's time.
    open_file_handle(h, fd, r.drive, 2, true);
    *handle = uint16_t(h);
    return 0;
}

} // namespace

// Closes whatever is open, then sets handles 0 to 2 to CON, 3 to AUX and 4 to PRN, each for
// reading and writing. The first file opened afterwards therefore gets handle 5.
void handles_reset_standard() {
    FilesState& s = fst();
    for (HandleState& h : s.handles) close_handle(h);
    const int standard[5] = {kDevCon, kDevCon, kDevCon, kDevAux, kDevPrn};
    for (int i = 0; i < 5; ++i) open_device_handle(i, standard[i], 2);
}

// The slots are cleared without a close, because the descriptor numbers in them belong to other
// processes and may be in use here for something else.
void handles_drop_foreign() {
    for (HandleState& h : fst().handles)
        if (h.kind == kFile && h.pid != int32_t(getpid())) h = HandleState{};
}

// A plain copy of the table: no descriptor is duplicated or closed. The copy is therefore of use
// only in the process that owns the descriptors, and only while they stay open.
OpenFiles save_open_files() {
    OpenFiles o;
    memcpy(o.handles, fst().handles, sizeof o.handles);
    o.dta = fst().dta;
    o.dta_set = fst().dta_set;
    return o;
}

// Overwrites the table without closing what it holds, so this process must not have opened DOS
// files of its own since the save; their descriptors would be lost.
void restore_open_files(const OpenFiles& saved) {
    memcpy(fst().handles, saved.handles, sizeof saved.handles);
    fst().dta = saved.dta;
    fst().dta_set = saved.dta_set;
}

// Does nothing while the file state is not bound, as there is no table to reset then. Clearing
// dta_set drops the program's disk transfer area along with its files.
void close_all_files() {
    if (!files_bound()) return;
    handles_reset_standard();
    fst().dta_set = 0;
}

} // namespace pc::dos_internal

namespace pc::dos {

using namespace dos_internal;

int open(const char* path, uint8_t mode, uint16_t* handle) {
    ServiceScope scope;
    // Only the low three bits give the access: 0 read, 1 write, 2 both. The sharing bits above
    // them are dropped, so mode 0x42 opens as 2. The check that follows also keeps the index into
    // flags in range.
    uint8_t access = mode & 7;
    if (access > 2) return kErrInvalidAccess;
    Resolved r;
    if (int err = resolve(path, Want::File, access != 0, &r)) return err;
    int h = free_handle();
    if (h < 0) return kErrTooManyFiles;
    if (r.device >= 0) {
        open_device_handle(h, r.device, access);
        *handle = uint16_t(h);
        return 0;
    }
    if (r.name.empty()) return kErrPathNotFound;
    if (r.dot || r.entry == Entry::Dir) return kErrAccessDenied;
    if (r.entry == Entry::None) return kErrFileNotFound;
    if (access != 0 && (fst().drives[r.drive].read_only || (attrib_of_entry(r) & kAttrReadOnly)))
        return kErrAccessDenied;
    const int flags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = openat(r.dir_fd, r.host_name.c_str(), flags[access] | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kErrAccessDenied;
    // Only an open for writing needs the single name; a file with several hard links can still be
    // read.
    if (access != 0 && !single_name(fd)) {
        ::close(fd);
        return kErrAccessDenied;
    }
    // Not yet written, so a file opened and closed without a write keeps its host date.
    open_file_handle(h, fd, r.drive, access, false);
    *handle = uint16_t(h);
    return 0;
}

int create(const char* path, uint16_t attrib, uint16_t* handle) {
    ServiceScope scope;
    return create_common(path, attrib, false, handle);
}

int create_new(const char* path, uint16_t attrib, uint16_t* handle) {
    ServiceScope scope;
    return create_common(path, attrib, true, handle);
}

int close(uint16_t handle) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    close_handle(*s);
    return 0;
}

// The end of the file is no error: the call returns 0 with fewer bytes than asked for, or none.
// The count is cleared first, so it is 0 on the error returns too.
int read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    ServiceScope scope;
    *done = 0;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    if (s->access == 1) return kErrAccessDenied;
    if (s->kind == kDevice) {
        *done = device_read(s->device, static_cast<uint8_t*>(buffer), count);
        return 0;
    }
    if (int err = ensure_present(s->drive, false)) return err;
    size_t got = 0;
    // One pread may give less than was asked, so the loop goes on until the count is met or the
    // file ends. An error after some bytes have arrived gives a short read with success; only an
    // error before the first byte is returned.
    while (got < count) {
        ssize_t n = pread(s->fd, static_cast<uint8_t*>(buffer) + got, count - got, off_t(s->pos) + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (got == 0) return kErrAccessDenied;
            break;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    s->pos += uint32_t(got);
    *done = uint16_t(got);
    // Charges emulated time for the bytes really read. Only kCdDrive counts as a CD-ROM here; a
    // drive with read_only 1 is charged as a disk.
    advance(drive_cost_ps(got, fst().drives[s->drive].read_only == kCdDrive));
    return 0;
}

int write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    ServiceScope scope;
    *done = 0;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    if (s->access == 0) return kErrAccessDenied;
    if (s->kind == kDevice) {
        *done = device_write(s->device, static_cast<const uint8_t*>(buffer), count);
        return 0;
    }
    DriveState& d = fst().drives[s->drive];
    if (d.read_only) return kErrAccessDenied;
    if (int err = ensure_present(s->drive, true)) return err;
    uint64_t size = host_size(s->fd);
    // A file already longer than the drive's allowance may still be rewritten in place, hence the
    // larger of the two. The cap keeps the limit within the 32-bit position.
    uint64_t limit = std::max(size, growth_limit(d, size));
    if (limit > 0xFFFFFFFFull) limit = 0xFFFFFFFFull;
    s->written = 1;
    if (count == 0) {
        // A write of nothing sets the size to the position.
        uint64_t want = std::min<uint64_t>(s->pos, limit);
        if (ftruncate(s->fd, off_t(want)) != 0) return kErrAccessDenied;
        // Works in both directions: a position past the old end takes space from the drive, one
        // before it gives space back.
        account(d, size, want);
        return 0;
    }
    // Past the space that is left the write becomes short, with no error.
    uint64_t room = s->pos >= limit ? 0 : limit - s->pos;
    // With a limit of 1000 and the position at 900, a write of 200 has room for 100: the call
    // returns 0 and reports 100 bytes. At or past the limit the room is 0 and nothing is written.
    size_t want = size_t(std::min<uint64_t>(count, room));
    size_t put = 0;
    while (put < want) {
        ssize_t n = pwrite(s->fd, static_cast<const uint8_t*>(buffer) + put, want - put,
                           off_t(s->pos) + off_t(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the host's disk is full: short too
        put += size_t(n);
    }
    uint64_t end = uint64_t(s->pos) + put;
    // Bytes written inside the old length take no new space. With a size of 500, writing 50 at 100
    // changes nothing, while 50 at 480 ends at 530 and the growth is accounted.
    if (end > size) account(d, size, end);
    s->pos += uint32_t(put);
    *done = uint16_t(put);
    // No CD-ROM case is needed, since read-only drives were refused above.
    advance(drive_cost_ps(put, false));
    return 0;
}

int seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t* position) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    if (whence > 2) return kErrInvalidFunction;
    if (s->kind == kDevice) {
        *position = 0;
        return 0;
    }
    // The base is the start, the current position or the end of the file, for whence 0, 1 and 2.
    // Unsigned addition handles negative offsets: from 100 with offset -30 the sum wraps to 70.
    // Moving past the end does not lengthen the file; a later write does.
    uint32_t base = whence == 0 ? 0 : whence == 1 ? s->pos : uint32_t(std::min<uint64_t>(host_size(s->fd), 0xFFFFFFFFu));
    s->pos = base + uint32_t(offset);  // wraps as DOS's 32-bit position does
    *position = s->pos;
    return 0;
}

int dup(uint16_t handle, uint16_t* copy) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    int h = free_handle();
    if (h < 0) return kErrTooManyFiles;
    HandleState c = *s;
    if (c.kind == kFile) {
        // Each handle gets a host descriptor of its own, so closing one leaves the other usable.
        // It is close-on-exec, like those of open and create, so it does not pass into an exec'd
        // program.
        c.fd = fcntl(s->fd, F_DUPFD_CLOEXEC, 0);
        if (c.fd < 0) return kErrTooManyFiles;
        c.pid = int32_t(getpid());
    }
    fst().handles[h] = c;
    *copy = uint16_t(h);
    return 0;
}

int dup2(uint16_t handle, uint16_t target) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s || target >= kHandleCount) return kErrInvalidHandle;
    // Must come before the close below, which would otherwise clear the very handle that is being
    // copied.
    if (handle == target) return 0;
    HandleState c = *s;
    if (c.kind == kFile) {
        c.fd = fcntl(s->fd, F_DUPFD_CLOEXEC, 0);
        if (c.fd < 0) return kErrTooManyFiles;
        c.pid = int32_t(getpid());
    }
    // The target is closed only once the new descriptor exists, so a failed duplication leaves the
    // target as it was.
    close_handle(fst().handles[target]);
    fst().handles[target] = c;
    return 0;
}

int remove(const char* path) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(path, Want::File, true, &r)) return err;
    if (r.device >= 0 || r.dot) return kErrAccessDenied;
    if (r.name.empty()) return kErrPathNotFound;
    if (r.entry == Entry::None) return kErrFileNotFound;
    if (r.entry == Entry::Dir) return kErrAccessDenied;
    DriveState& d = fst().drives[r.drive];
    if (d.read_only || (attrib_of_entry(r) & kAttrReadOnly)) return kErrAccessDenied;
    struct stat st {};
    // Taken before the unlink, when the entry can still be examined; the size is what the drive
    // gets back afterwards.
    uint64_t size = fstatat(r.dir_fd, r.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? uint64_t(st.st_size) : 0;
    if (unlinkat(r.dir_fd, r.host_name.c_str(), 0) != 0) return kErrAccessDenied;
    account(d, size, 0);
    // Done only after the file is gone. A stale table entry would pass its attributes on to a
    // later file of the same name.
    attrib_forget(r.drive, r.dos_path());
    return 0;
}

int rename(const char* from, const char* to) {
    ServiceScope scope;
    Resolved a, b;
    if (int err = resolve(from, Want::File, true, &a)) return err;
    if (int err = resolve(to, Want::File, true, &b)) return err;
    if (a.device >= 0 || a.dot || b.device >= 0 || b.dot) return kErrAccessDenied;
    if (a.name.empty() || b.name.empty()) return kErrPathNotFound;
    if (a.entry == Entry::None) return kErrFileNotFound;
    if (a.drive != b.drive) return kErrNotSameDevice;
    // An existing target is refused here because renameat would silently replace it.
    if (fst().drives[a.drive].read_only || b.entry != Entry::None) return kErrAccessDenied;
    // DOS moves a directory only within its parent.
    if (a.entry == Entry::Dir && a.dos_dir() != b.dos_dir()) return kErrAccessDenied;
    if (renameat(a.dir_fd, a.host_name.c_str(), b.dir_fd, b.name.c_str()) != 0) return kErrAccessDenied;
    attrib_move(a.drive, a.dos_path(), b.dos_path());
    return 0;
}

// Devices report 0, and a path ending in "." or ".." is a directory without any look at the host.
int get_attributes(const char* path, uint8_t* attrib) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(path, Want::File, false, &r)) return err;
    if (r.device >= 0) {
        *attrib = 0;
        return 0;
    }
    if (r.dot) {
        *attrib = kAttrDirectory;
        return 0;
    }
    if (r.name.empty()) return kErrPathNotFound;
    if (r.entry == Entry::None) return kErrFileNotFound;
    *attrib = attrib_of_entry(r);
    return 0;
}

int set_attributes(const char* path, uint8_t attrib) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(path, Want::File, true, &r)) return err;
    if (r.device >= 0 || r.dot) return kErrAccessDenied;
    if (r.name.empty()) return kErrPathNotFound;
    if (r.entry == Entry::None) return kErrFileNotFound;
    bool is_dir = r.entry == Entry::Dir;
    // 0x27 is read-only, hidden, system and archive. The directory bit is accepted only for
    // something that is a directory, so 0x10 on a file is refused, and nothing can be turned into
    // a directory or a volume label.
    if (attrib & ~(0x27 | (is_dir ? kAttrDirectory : 0))) return kErrAccessDenied;
    if (fst().drives[r.drive].read_only) return kErrAccessDenied;
    // The directory bit is put back even when the caller left it out, so the stored attribute
    // still agrees with the entry.
    if (!attrib_store(r.drive, r.dos_path(), is_dir ? uint8_t(attrib | kAttrDirectory) : attrib))
        return kErrAccessDenied;
    return 0;
}

int file_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    struct stat st {};
    // A device has no file time, so the current DOS time is given with success; a file whose fstat
    // fails is treated the same way.
    if (s->kind == kDevice || fstat(s->fd, &st) != 0) {
        *time = pack_time(get_time());
        *date = pack_date(get_date());
        return 0;
    }
    host_to_dos_time(int64_t(st.st_mtime), time, date);
    return 0;
}

// Besides keeping close_handle from stamping over the date, clearing written makes device_info
// report the file as not written again, until the next write.
int set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    if (s->kind == kDevice) return 0;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(dos_to_host_time(time, date));
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    futimens(s->fd, ts);
    s->written = 0;  // the date set is the one that stays
    return 0;
}

// Bit 0x80 marks a device. For a file the low six bits are the drive, counted from 0 for A, and
// 0x40 means not written: a file on C gives 0x42 after opening and 0x02 after a write.
int device_info(uint16_t handle, uint16_t* info) {
    ServiceScope scope;
    HandleState* s = handle_of(handle);
    if (!s) return kErrInvalidHandle;
    if (s->kind == kDevice) {
        *info = uint16_t(dos_internal::device_info(s->device) | 0x80);
        return 0;
    }
    *info = uint16_t((s->drive & 0x3F) | (s->written ? 0 : 0x40));
    return 0;
}

int mkdir(const char* path) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(path, Want::File, true, &r)) return err;
    if (r.device >= 0 || r.dot || r.entry != Entry::None) return kErrAccessDenied;
    if (r.name.empty()) return kErrPathNotFound;
    // The same length that a drive's cwd can hold without its NUL, so a directory made here can
    // also become the current one.
    if (r.dos_path().size() > kDirMax) return kErrPathNotFound;
    DriveState& d = fst().drives[r.drive];
    // A new directory takes a cluster, as on the disk.
    if (d.read_only || d.free_clusters == 0) return kErrAccessDenied;
    if (mkdirat(r.dir_fd, r.name.c_str(), 0777) != 0) return kErrAccessDenied;
    d.free_clusters -= 1;
    return 0;
}

int rmdir(const char* path) {
    ServiceScope scope;
    Resolved r;
    if (int err = resolve(path, Want::File, true, &r)) return err;
    if (r.device >= 0 || r.dot || r.name.empty()) return kErrAccessDenied;
    if (r.entry == Entry::None) return kErrPathNotFound;
    if (r.entry == Entry::File) return kErrAccessDenied;
    DriveState& d = fst().drives[r.drive];
    if (d.read_only) return kErrAccessDenied;
    std::string p = r.dos_path();
    std::string cwd = d.cwd;
    // Refuses the drive's current directory and those above it. With cwd GAMES\SAVE, removing
    // GAMES is refused, but removing GAME is not: the character after the prefix must be a
    // backslash.
    if (cwd == p || (cwd.size() > p.size() && cwd.compare(0, p.size(), p) == 0 && cwd[p.size()] == '\\'))
        return kErrCurrentDirectory;
    // The host refuses a folder that is not empty, even if what it holds has no valid DOS name;
    // the program then gets access denied.
    if (unlinkat(r.dir_fd, r.host_name.c_str(), AT_REMOVEDIR) != 0) return kErrAccessDenied;
    // Gives back the cluster mkdir took; the test keeps a count at its maximum from wrapping to 0.
    if (d.free_clusters < UINT32_MAX) d.free_clusters += 1;
    attrib_forget(r.drive, p);
    return 0;
}

int chdir(const char* path) {
    ServiceScope scope;
    if (path && !*path) return kErrPathNotFound;
    Resolved r;
    if (int err = resolve(path, Want::Dir, false, &r)) return err;
    std::string dir = r.dos_dir();
    // Each drive has its own current directory, and the current drive is not changed: a chdir to
    // D:\DATA while on C takes effect for paths on D.
    snprintf(fst().drives[r.drive].cwd, kDirMax + 1, "%s", dir.c_str());
    return 0;
}

int getcwd(uint8_t drive, std::string* dir) {
    ServiceScope scope;
    FilesState& s = fst();
    // Here 0 means the current drive and 1 means A, whereas current_drive and select_drive count
    // from 0 for A.
    int d = drive == 0 ? s.current_drive : drive - 1;
    if (d >= kDrives || !s.drives[d].configured) return kErrInvalidDrive;
    *dir = s.drives[d].cwd;
    return 0;
}

uint8_t current_drive() { return fst().current_drive; }

// A drive that is out of range or not configured is ignored without an error, and the result is 26
// either way; a caller learns whether the change took effect from current_drive.
uint8_t select_drive(uint8_t drive) {
    ServiceScope scope;
    FilesState& s = fst();
    if (drive < kDrives && s.drives[drive].configured) s.current_drive = drive;
    return kDrives;
}

int disk_free(uint8_t drive, DiskFree* out) {
    ServiceScope scope;
    FilesState& s = fst();
    int d = drive == 0 ? s.current_drive : drive - 1;
    if (d >= kDrives || !s.drives[d].configured) return kErrInvalidDrive;
    if (int err = ensure_present(d, false)) return err;
    const DriveState& ds = s.drives[d];
    // The programs multiply the three fields as a signed 32-bit number.
    uint64_t cap = 0x7FFFFFFFull / cluster_bytes(ds);
    // The counts are 16-bit fields as well, so the smaller bound holds. Clusters of 65536 bytes
    // give a cap of 32767, just under 2 GB; with clusters of 16384 bytes the quotient is 131071
    // and 65535 applies.
    if (cap > 0xFFFF) cap = 0xFFFF;
    out->sectors_per_cluster = ds.sectors_per_cluster;
    out->bytes_per_sector = ds.bytes_per_sector;
    out->free_clusters = uint16_t(std::min<uint64_t>(ds.free_clusters, cap));
    // The total is never reported below the free count, even when the drive's own figures say so.
    out->total_clusters = uint16_t(std::min<uint64_t>(std::max(ds.total_clusters, ds.free_clusters), cap));
    return 0;
}

} // namespace pc::dos
