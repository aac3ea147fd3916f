// Files: names (case, 8.3 cuts, "..", symbolic and hard links), handles and their
// positions, the register road, and the DOS error codes of bad input.
#include "pc/testing/dos_fixture.h"

#include <functional>

using namespace dos_test;

namespace {

// The tests place files on the host, mount their folder as a drive and compare what DOS calls see
// with what is on the host afterwards. A name goes through the same lookup whichever call uses it,
// so the name tests mostly just open and read, while the later ones follow handles, positions and
// error codes.
class DosFiles : public DosFixture {};

// --- Names ---------------------------------------------------------------

TEST_F(DosFiles, NamesAreFoundCaseInsensitivelyAndCutTo83) {
    file("c/MiXeD.Txt", "mixed");
    file("c/Sub/Inner.DAT", "inner");
    file("c/LONGFILE.TEX", "cut");
    mount('C', "c");
    // Names are cut, not refused, when they are too long: longfilename.text becomes LONGFILE.TEX,
    // 8 characters and 3. Forward slashes count as backslashes, and doubled ones as a single one.
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"mixed.txt", "mixed"},
        {"C:\\MIXED.TXT", "mixed"},
        {"c:/sub/inner.dat", "inner"},
        {"SUB\\INNER.DAT", "inner"},
        {"longfilename.text", "cut"},
        {"LongFileNameIsLong.TeXtFile", "cut"},
        {"sub\\..\\mixed.txt", "mixed"},
        {"sub\\.\\inner.dat", "inner"},
        {".\\mixed.txt", "mixed"},
        {"\\\\sub\\\\inner.dat", "inner"},
    };
    for (const Case& k : cases) EXPECT_EQ(read_all(k.path), k.want) << k.path;
    ASSERT_EQ(write_file("newfile.txt", "n"), 0);
    ASSERT_EQ(write_file("sub\\another long name.dat", "x"), dos::kErrPathNotFound)
        << "a blank is not a name character";
    ASSERT_EQ(write_file("sub\\verylongname.data", "v"), 0);
    EXPECT_EQ(host("c/NEWFILE.TXT"), "n");
    EXPECT_EQ(host("c/Sub/VERYLONG.DAT"), "v") << "new names are upper-case 8.3";
    EXPECT_EQ(write_file("MIXED.TXT", "replaced"), 0);
    // The lookup comes before the creation, so the data goes into MiXeD.Txt and the host name
    // keeps its case. Otherwise a case-sensitive host would hold two files that DOS cannot tell
    // apart.
    EXPECT_EQ(host("c/MiXeD.Txt"), "replaced") << "a create finds the existing file";
    EXPECT_FALSE(fs::exists(root / "c/MIXED.TXT"));
}

TEST_F(DosFiles, DotDotStaysInsideTheDriveAndNothingLeadsOutOfIt) {
    file("secret.txt", "outside the drive");
    file("c/a.txt", "a");
    file("c/sub/b.txt", "b");
    folder("elsewhere");
    file("elsewhere/e.txt", "e");
    // The links are made on the host, since they stand for something already lying in the folder
    // when it is mounted.
    fs::create_symlink(root / "secret.txt", root / "c/sub/link.txt");
    fs::create_symlink(root / "elsewhere", root / "c/linkdir");
    mount('C', "c");
    // From SUB a single \"..\" is still inside the drive and a second one goes above its root,
    // which is where the first row of the table fails.
    ASSERT_EQ(dos::chdir("SUB"), 0);
    EXPECT_EQ(read_all("..\\A.TXT"), "a");
    EXPECT_EQ(read_all("..\\SUB\\..\\SUB\\B.TXT"), "b");
    uint16_t h = 0;
    // The code tells which part of the path failed. LINK.TXT is the last part, so the file is not
    // found; LINKDIR stands in the directory part, so the path is not found. The host path is read
    // as a directory TMP in the root of the drive, which does not exist.
    struct Case {
        const char* label;
        const char* path;
        int err;
    } cases[] = {
        {"climbing above the root", "..\\..\\SECRET.TXT", dos::kErrPathNotFound},
        {"from the root", "\\..\\SECRET.TXT", dos::kErrPathNotFound},
        {"far above", "..\\..\\..\\..\\..\\..\\SECRET.TXT", dos::kErrPathNotFound},
        {"a link to a file outside", "LINK.TXT", dos::kErrFileNotFound},
        {"a link to a folder outside", "\\LINKDIR\\E.TXT", dos::kErrPathNotFound},
        {"an absolute host path", "/tmp/SECRET.TXT", dos::kErrPathNotFound},
    };
    for (const Case& k : cases) EXPECT_EQ(dos::open(k.path, 0, &h), k.err) << k.label;
    EXPECT_EQ(dos::chdir("\\LINKDIR"), dos::kErrPathNotFound);
    EXPECT_EQ(dos::chdir("..\\.."), dos::kErrPathNotFound);
    EXPECT_EQ(dos::create("\\LINKDIR\\NEW.TXT", 0, &h), dos::kErrPathNotFound);
    EXPECT_EQ(join(find("\\*.*", 0x10)), "A.TXT SUB") << "links are not listed";
    EXPECT_FALSE(fs::exists(root / "elsewhere/NEW.TXT"));
    std::string cwd;
    dos::getcwd(0, &cwd);
    // The refused chdir calls above have to leave the current directory as it was.
    EXPECT_EQ(cwd, "SUB");
}

TEST_F(DosFiles, AFileWithAnotherNameIsReadButNeverWritten) {
    file("secret.txt", "outside the drive");
    file("c/own.txt", "own");
    mount('C', "c");
    // Both names share the same bytes, so a write through LINKED.TXT would change secret.txt,
    // which lies outside the drive. Reading changes nothing and stays allowed.
    fs::create_hard_link(root / "secret.txt", root / "c/LINKED.TXT");
    uint16_t h = 0;
    struct Case {
        const char* label;
        // The calls are stored and run one by one in the loop, not while the table is built. They
        // all write to the same h, and a handle that was opened has to be closed before the next
        // call replaces it.
        std::function<int()> call;
        int err;
    } cases[] = {
        {"open for reading", [&] { return dos::open("LINKED.TXT", 0, &h); }, 0},
        {"open for writing", [&] { return dos::open("LINKED.TXT", 1, &h); }, dos::kErrAccessDenied},
        {"open for both", [&] { return dos::open("LINKED.TXT", 2, &h); }, dos::kErrAccessDenied},
        {"create over it", [&] { return dos::create("LINKED.TXT", 0, &h); }, dos::kErrAccessDenied},
        {"a file of its own", [&] { return dos::open("OWN.TXT", 2, &h); }, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.call(), k.err) << k.label;
        if (k.err == 0) dos::close(h);
    }
    EXPECT_EQ(host("secret.txt"), "outside the drive");
    EXPECT_EQ(read_all("LINKED.TXT"), "outside the drive");
}

TEST_F(DosFiles, ResolvePathGivesTheHostFileInsideTheDrive) {
    file("c/bin/Prog.Exe", "link");
    mount('C', "c");
    std::string hostp;
    int err = -1;
    ASSERT_TRUE(pc::dos_internal::resolve_path("c:\\bin\\prog.exe", &hostp, &err));
    // Only the folder is made canonical, which resolves links in the path to the temporary root.
    // The file name keeps its case on the host, not the case DOS was asked for.
    EXPECT_EQ(hostp, fs::canonical(root / "c/bin").string() + "/Prog.Exe");
    // A missing last part and a missing folder give different errors, as for dos::open, and an
    // unknown drive gives a third.
    EXPECT_FALSE(pc::dos_internal::resolve_path("C:\\BIN\\NONE.EXE", &hostp, &err));
    EXPECT_EQ(err, dos::kErrFileNotFound);
    EXPECT_FALSE(pc::dos_internal::resolve_path("C:\\NONE\\PROG.EXE", &hostp, &err));
    EXPECT_EQ(err, dos::kErrPathNotFound);
    EXPECT_FALSE(pc::dos_internal::resolve_path("X:\\PROG.EXE", &hostp, &err));
    EXPECT_EQ(err, dos::kErrInvalidDrive);
}

// --- Handles -------------------------------------------------------------

// Files move at the drive's speed: a CD-ROM drive reads 300 KB a second,
// a hard disk 1 MB; both are read-only or writable as configured.
TEST_F(DosFiles, FilesMoveAtTheDrivesSpeed) {
    // 307200 bytes are 300 * 1024, one second for the CD drive. The hard disk moves 1000000 bytes
    // a second, so the same file takes 0.3072 seconds there.
    file("cd/BIG.DAT", std::string(307200, 'c'));
    file("hd/BIG.DAT", std::string(307200, 'h'));
    file("ro/BIG.DAT", std::string(307200, 'r'));
    dos::DriveConfig cd, ro;
    // Nothing sets read_only on this drive, yet the table expects it to refuse writing: being a CD
    // is enough.
    cd.cd = true;
    ro.read_only = true;
    mount('D', "cd", cd);
    mount('C', "hd");
    mount('E', "ro", ro);
    struct Case {
        const char* path;
        double seconds;
        bool writable;
    } cases[] = {
        {"D:\\BIG.DAT", 1.0, false},
        {"C:\\BIG.DAT", 0.3072, true},
        {"E:\\BIG.DAT", 0.3072, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // This is the machine's own clock in picoseconds, so the result does not depend on how
        // fast the host is.
        uint64_t t = pc::now_ps();
        EXPECT_EQ(read_all(k.path).size(), 307200u);
        EXPECT_NEAR(double(pc::now_ps() - t) / 1e12, k.seconds, 0.01);
        uint16_t h = 0;
        EXPECT_EQ(dos::open(k.path, 2, &h), k.writable ? 0 : dos::kErrAccessDenied);
        if (k.writable) dos::close(h);
    }
    // Writing goes at the hard disk's speed too.
    uint64_t t = pc::now_ps();
    ASSERT_EQ(write_file("C:\\OUT.DAT", std::string(60000, 'w')), 0);
    // 60000 bytes at 1000000 bytes a second take 0.06 seconds.
    EXPECT_NEAR(double(pc::now_ps() - t) / 1e12, 0.06, 0.005);
}

TEST_F(DosFiles, ADuplicatedHandleKeepsItsOwnPosition) {
    file("c/lib.itk", "0123456789");
    mount('C', "c");
    uint16_t a = 0, b = 0, n = 0;
    ASSERT_EQ(dos::open("LIB.ITK", 0, &a), 0);
    char buf[4] = {};
    ASSERT_EQ(dos::read(a, buf, 3, &n), 0);
    // The copy takes over position 3 and from then on moves by itself, so both handles read \"34\"
    // next.
    ASSERT_EQ(dos::dup(a, &b), 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(dos::read(b, buf, 2, &n), 0);
    EXPECT_EQ(std::string(buf, 2), "34") << "the copy starts where the original stood";
    ASSERT_EQ(dos::read(a, buf, 2, &n), 0);
    EXPECT_EQ(std::string(buf, 2), "34") << "and each goes on from its own position";
    dos::close(a);
    ASSERT_EQ(dos::read(b, buf, 2, &n), 0);
    EXPECT_EQ(std::string(buf, 2), "56") << "the copy outlives the original";
    ASSERT_EQ(dos::dup2(b, 7), 0);
    uint32_t pos = 0;
    ASSERT_EQ(dos::seek(7, 0, 1, &pos), 0);
    // b started at 3 and read two bytes twice, so handle 7 takes over position 7. A seek of 0 from
    // the current position, origin 1, only reports where the handle stands.
    EXPECT_EQ(pos, 7u);
    dos::close(b);
    dos::close(7);
}

TEST_F(DosFiles, ReadWriteSeekThroughTheRegisters) {
    mount('C', "c");
    const uint16_t seg = 0x2800;
    // Stores the text in the machine's memory with a NUL after it, as DOS expects of a file name.
    // The offset is kept to 16 bits, so it would wrap inside the segment.
    auto put = [&](uint16_t off, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) pc::pokeb(FarPtrLinear(seg, uint16_t(off + i)), uint8_t(s[i]));
        pc::pokeb(FarPtrLinear(seg, uint16_t(off + s.size())), 0);
    };
    put(0x0000, "REGS.DAT");
    put(0x0100, "hello, registers");
    pc::Regs r;
    r.ah = 0x3C;
    r.cx = 0;
    r.ds = seg;
    r.dx = 0;
    pc::int86(0x21, r);
    ASSERT_FALSE(r.cf());
    uint16_t h = r.ax;
    EXPECT_GE(h, 5) << "after the standard handles";
    r = pc::Regs();
    r.ah = 0x40;
    r.bx = h;
    r.cx = 16;
    r.ds = seg;
    r.dx = 0x100;
    pc::int86(0x21, r);
    ASSERT_FALSE(r.cf());
    EXPECT_EQ(r.ax, 16);
    r = pc::Regs();
    r.ah = 0x42;
    r.al = 0;
    r.bx = h;
    r.cx = 0;
    // CX:DX is the offset, and 7 skips \"hello, \", which leaves exactly the 9 bytes of
    // \"registers\" for the read. The new position comes back in DX:AX.
    r.dx = 7;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(r.dx, 0);
    // A read whose buffer runs past the end of its segment wraps inside it.
    r = pc::Regs();
    r.ah = 0x3F;
    r.bx = h;
    r.cx = 9;
    r.ds = seg;
    // Only 4 bytes fit from FFFCh to the end of the segment: \"regi\" goes there and \"sters\"
    // continues at offset 0. This overwrites the file name stored there, which is no longer needed
    // once the file is open.
    r.dx = 0xFFFC;
    pc::int86(0x21, r);
    ASSERT_FALSE(r.cf());
    EXPECT_EQ(r.ax, 9);
    std::string got;
    for (uint32_t i = 0; i < 9; ++i) got += char(pc::peekb(FarPtrLinear(seg, uint16_t(0xFFFC + i))));
    EXPECT_EQ(got, "registers");
    EXPECT_EQ(pc::peekb(FarPtrLinear(seg, 0)), 's') << "the wrapped bytes went to offset 0";
    r = pc::Regs();
    r.ah = 0x42;
    r.al = 2;
    r.bx = h;
    r.cx = 0xFFFF;
    r.dx = 0xFFFF;  // -1 from the end
    pc::int86(0x21, r);
    // CX:DX is read as the signed number -1, and 16 - 1 = 15.
    EXPECT_EQ(r.ax, 15);
    r = pc::Regs();
    r.ah = 0x3E;
    r.bx = h;
    pc::int86(0x21, r);
    EXPECT_FALSE(r.cf());
    EXPECT_EQ(host("c/REGS.DAT"), "hello, registers");
}

// --- Bad input -----------------------------------------------------------

TEST_F(DosFiles, BadInputGivesTheDosErrorCodes) {
    file("c/a.txt", "a");
    mount('C', "c");
    uint16_t h = 0, n = 0;
    char buf[4];
    std::string long_path(130, 'A');
    std::string deep;
    // Nine parts of 9 characters make 81, over the limit of 64 for a directory but well under 128,
    // so it is the directory limit that answers and not the one for the whole path.
    for (int i = 0; i < 9; ++i) deep += "ABCDEFGH\\";
    // The calls run in order while the table is built, and they share h and n. Each is expected to
    // fail, so none leaves a handle open to upset the count further down. Handles go from 0 to 19:
    // 9 is valid but closed, while 20 is outside the table. Only the low three bits of 47h are the
    // access mode, which makes it 7.
    struct Case {
        const char* label;
        int err, want;
    } cases[] = {
        {"close a closed handle", dos::close(9), dos::kErrInvalidHandle},
        {"close handle 20", dos::close(20), dos::kErrInvalidHandle},
        {"read a huge handle", dos::read(0xFFFF, buf, 4, &n), dos::kErrInvalidHandle},
        {"write a closed handle", dos::write(12, "x", 1, &n), dos::kErrInvalidHandle},
        {"seek a closed handle", dos::seek(6, 0, 0, nullptr), dos::kErrInvalidHandle},
        {"duplicate a closed handle", dos::dup(8, &h), dos::kErrInvalidHandle},
        {"force onto handle 20", dos::dup2(1, 20), dos::kErrInvalidHandle},
        {"access mode 3", dos::open("A.TXT", 3, &h), dos::kErrInvalidAccess},
        {"access mode 7", dos::open("A.TXT", 0x47, &h), dos::kErrInvalidAccess},
        {"a path of 130 characters", dos::open(long_path.c_str(), 0, &h), dos::kErrPathNotFound},
        {"a directory part over 64", dos::mkdir((deep + "X").c_str()), dos::kErrPathNotFound},
        {"a wildcard in an open", dos::open("*.TXT", 0, &h), dos::kErrPathNotFound},
        {"a bad character", dos::create("A<B.TXT", 0, &h), dos::kErrPathNotFound},
        {"two dots", dos::create("A.B.C", 0, &h), dos::kErrPathNotFound},
        {"a directory as a file", dos::open("\\", 0, &h), dos::kErrPathNotFound},
        {"no such file", dos::open("B.TXT", 0, &h), dos::kErrFileNotFound},
        {"no such directory", dos::open("X\\A.TXT", 0, &h), dos::kErrPathNotFound},
        {"no such drive", dos::open("M:A.TXT", 0, &h), dos::kErrInvalidDrive},
        {"a null path", dos::open(nullptr, 0, &h), dos::kErrPathNotFound},
        {"create a volume label", dos::create("V", dos::kAttrVolume, &h), dos::kErrAccessDenied},
        {"delete what is not there", dos::remove("NONE.TXT"), dos::kErrFileNotFound},
        {"rename onto a file", dos::rename("A.TXT", "A.TXT"), dos::kErrAccessDenied},
        {"rename to no drive", dos::rename("A.TXT", "M:\\B.TXT"), dos::kErrInvalidDrive},
        {"create new over a file", dos::create_new("A.TXT", 0, &h), dos::kErrFileExists},
        {"an empty chdir", dos::chdir(""), dos::kErrPathNotFound},
        {"bad attributes", dos::set_attributes("A.TXT", 0x40), dos::kErrAccessDenied},
        {"seek origin 3", dos::seek(1, 0, 3, nullptr), dos::kErrInvalidFunction},
    };
    for (const Case& k : cases) EXPECT_EQ(k.err, k.want) << k.label;

    // A read-only handle does not write, a write-only one does not read.
    ASSERT_EQ(dos::open("A.TXT", 0, &h), 0);
    EXPECT_EQ(dos::write(h, "x", 1, &n), dos::kErrAccessDenied);
    dos::close(h);
    ASSERT_EQ(dos::open("A.TXT", 1, &h), 0);
    EXPECT_EQ(dos::read(h, buf, 1, &n), dos::kErrAccessDenied);
    dos::close(h);
    // The attribute of the file has the same effect here as a read-only drive, although the drive
    // itself can be written.
    ASSERT_EQ(dos::set_attributes("A.TXT", dos::kAttrReadOnly), 0);
    EXPECT_EQ(dos::open("A.TXT", 2, &h), dos::kErrAccessDenied);
    EXPECT_EQ(dos::remove("A.TXT"), dos::kErrAccessDenied);
    ASSERT_EQ(dos::set_attributes("A.TXT", dos::kAttrArchive), 0);

    // The handle table fills: 15 files after the five standard handles.
    std::vector<uint16_t> open_handles;
    int err = 0;
    // The limit of 30 ends the loop if the table should never fill.
    for (int i = 0; i < 30 && err == 0; ++i) {
        err = dos::open("A.TXT", 0, &h);
        if (!err) open_handles.push_back(h);
    }
    EXPECT_EQ(err, dos::kErrTooManyFiles);
    EXPECT_EQ(open_handles.size(), 15u);
    // A duplicate needs a free entry of its own, so it fails just like an open.
    EXPECT_EQ(dos::dup(0, &h), dos::kErrTooManyFiles);
    pc::Regs r;
    r.ah = 0x3D;
    r.al = 0;
    r.ds = 0x2000;
    r.dx = 0;
    // The name is \"A\", and there is no such file, only A.TXT. The answer is still too many open
    // files, so a full table takes precedence over a missing file.
    pc::pokeb(0x20000, 'A');
    pc::pokeb(0x20001, 0);
    pc::int86(0x21, r);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, dos::kErrTooManyFiles) << "through the registers";
    // The entries have to be free again, or the next open would report the full table instead of
    // the bad name.
    for (uint16_t x : open_handles) dos::close(x);

    // A name in the image without its NUL within 128 bytes.
    for (uint32_t i = 0; i < 200; ++i) pc::pokeb(0x20000 + i, 'A');
    r = pc::Regs();
    r.ah = 0x3D;
    r.ds = 0x2000;
    r.dx = 0;
    pc::int86(0x21, r);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, dos::kErrPathNotFound);
    r = pc::Regs();
    r.ah = 0x43;
    // Function 43h knows 0 to get and 1 to set attributes; 7 is neither.
    r.al = 7;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ax, dos::kErrInvalidFunction);
}

} // namespace
