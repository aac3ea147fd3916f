#include "chunk/splitter/splitter.h"

#include "chunk/chunk.h"
#include "chunk/splitter/host_services.h"
#include "chunk/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::time_t splitter_start;

constexpr int kNameRoom = 49;   // 48 characters and the NUL
// Members are copied in blocks of 32 KB, read from the stream and written
// out whole (the streams read their coded bytes in blocks as large).
constexpr int kCopyBytes = 32768;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The host path of a member: "\" (and "/", which DOS takes as well) become
// the host separator; case and length stay as the member gives them.
std::string output_path(const char* outdir, const char* name) {
    std::string path = outdir;
    path += '/';
    for (const char* p = name; *p; ++p) path += is_separator(*p) ? '/' : *p;
    return path;
}

// A link anywhere below the output directory could carry the write out of
// it, so every component the member names must be a plain entry.
bool no_link_on_the_way(const char* outdir, const char* name) {
    std::string path = outdir;
    const char* p = name;
    while (*p) {
        path += '/';
        while (*p && !is_separator(*p)) path += *p++;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(path, ec))) return false;
        while (is_separator(*p)) ++p;
    }
    return true;
}

// A file already in outdir is written only when it is a plain file with no
// other name: a hard link planted there would carry the write to a file
// outside outdir. A directory is left to fail the open.
bool existing_output_is_own(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) return true;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

enum class Opened { Ok, Failed, NotOwn };

// Opens the output for appending or from its start, checking the file that
// was opened, not only the name, so that nothing swapped in between is
// written through. *start: where this member's bytes begin in the file.
Opened open_output(const std::string& path, bool append, std::FILE** out, off_t* start) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ELOOP ? Opened::NotOwn : Opened::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return Opened::NotOwn;
    }
    int flags = fcntl(fd, F_GETFL);
    bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    *start = 0;
    if (ok && append) ok = (*start = lseek(fd, 0, SEEK_END)) >= 0;
    if (ok && !append) ok = ftruncate(fd, 0) == 0;
    if (ok && append) ok = fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | O_APPEND) == 0;
    *out = ok ? fdopen(fd, append ? "ab" : "wb") : nullptr;
    if (!*out) {
        close(fd);
        return Opened::Failed;
    }
    return Opened::Ok;
}

struct Member {
    int stream = -1;
    std::FILE* out = nullptr;

    int finish(int code) {
        if (stream >= 0) cs_close(stream);
        if (out) std::fclose(out);
        stream = -1;
        out = nullptr;
        return code;
    }
};

int extract_member(FileHandle in, const char* outdir, bool append, const char* message) {
    Member m;
    m.stream = cs_open(0, in, "r", chunk_length(in));
    if (m.stream < 0) return SPLIT_NO_STREAM;

    char name[64];
    int len = 0;
    for (;;) {
        char c;
        if (cs_read(m.stream, &c, 1) != 1) return m.finish(SPLIT_BAD_NAME);
        if (len == kNameRoom) return m.finish(SPLIT_LONG_NAME);
        name[len++] = c;
        if (c == '\0') break;
    }
    // Nothing is written for a member whose name would leave outdir.
    if (!splitter_name_is_safe(name) || !no_link_on_the_way(outdir, name)) {
        std::fprintf(stderr, "Member name leaves the output directory: %s\n", name);
        return m.finish(SPLIT_UNSAFE_NAME);
    }
    std::string path = output_path(outdir, name);
    auto not_own = [&] {
        std::fprintf(stderr, "Output file has another name or is not a plain file: %s\n", name);
        return m.finish(SPLIT_UNSAFE_NAME);
    };
    if (!existing_output_is_own(path)) return not_own();
    std::printf("%s%s\n", message, name);

    off_t start = 0;
    Opened o = open_output(path, append, &m.out, &start);
    if (o == Opened::Failed) {
        if (splitter_make_dirs(path) != 0) return m.finish(SPLIT_NO_DIRECTORY);
        o = open_output(path, append, &m.out, &start);
    }
    if (o == Opened::NotOwn) return not_own();
    if (o != Opened::Ok) return m.finish(SPLIT_NO_OUTPUT);

    std::setvbuf(m.out, nullptr, _IOFBF, kCopyBytes);
    uint64_t total = uint64_t(len);
    static char buffer[kCopyBytes];
    for (;;) {
        int32_t got = cs_read(m.stream, buffer, kCopyBytes);
        if (got <= 0) break;
        total += uint64_t(got);
        if (std::fwrite(buffer, 1, size_t(got), m.out) != size_t(got))
            return m.finish(SPLIT_SHORT_WRITE);
    }
    uint32_t size = cs_size(m.stream);
    cs_close(m.stream);
    m.stream = -1;
    // Coded data that end early would leave a file that looks whole but is
    // not: a new file goes, a continued one is cut back to what the part
    // before left, so that a sound copy of this part can be run again.
    const bool cut_short = total < size;
    if (cut_short) {
        std::fflush(m.out);
        if (ftruncate(fileno(m.out), start) != 0) std::fprintf(stderr, "%s: %s\n", name, std::strerror(errno));
    }
    // A write the buffer held back fails only here.
    int closed = std::fclose(m.out);
    m.out = nullptr;
    if (cut_short) {
        if (!append) unlink(path.c_str());
        return SPLIT_SHORT_MEMBER;
    }
    if (closed != 0) return SPLIT_SHORT_WRITE;
    return SPLIT_OK;
}

} // namespace

bool splitter_name_is_safe(const char* name) {
    if (is_separator(name[0])) return false;
    if (std::strchr(name, ':')) return false;
    const char* p = name;
    while (*p) {
        const char* q = p;
        while (*q && !is_separator(*q)) ++q;
        if (q - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = q;
        while (is_separator(*p)) ++p;
    }
    return true;
}

int splitter_make_dirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' || path[i - 1] == '/') continue;
        std::string prefix = path.substr(0, i);
        std::error_code ec;
        if (fs::is_directory(prefix, ec)) continue;
        if (!fs::create_directory(prefix, ec) || ec) return SPLIT_NO_DIRECTORY;
    }
    return 0;
}

int splitter_extract(const char* infile, const char* outdir) {
    file_services_bind(&cw_service_set);  // the tool works on host paths
    FileHandle in = chunk_open(infile);
    if (!in) return SPLIT_NO_INPUT;
    int members = 0;
    int code = SPLIT_OK;

    if (chunk_find(in, "CNT:", 0) != CHUNK_FAIL) {
        ++members;
        code = extract_member(in, outdir, true, "Continuing extraction of: ");
    }
    while (code == SPLIT_OK && chunk_find(in, "OPN:", 0) != CHUNK_FAIL) {
        ++members;
        code = extract_member(in, outdir, false, "Extracting: ");
    }
    chunk_close(in);
    if (code != SPLIT_OK) return code;
    if (members == 0) return SPLIT_NO_MEMBERS;

    std::time_t now = std::time(nullptr);
    long seconds = now > splitter_start ? long(now - splitter_start) : 0;
    std::printf("Extraction time = %d minutes, %d seconds\n", int(seconds / 60), int(seconds % 60));
    return SPLIT_OK;
}

int splitter_main(int argc, char** argv) {
    splitter_start = std::time(nullptr);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: splitter infile outdir\n");
        return SPLIT_USAGE;
    }
    int code = splitter_extract(argv[1], argv[2]);
    if (code != SPLIT_OK) std::fprintf(stderr, "\nExiting with return code %d\n", code);
    return code;
}
