// Drives: per-drive current directories and directory creation, free space
// and full disks, read-only and absent drives with the critical error, the
// configuration words, the DOS clock.
#include "pc/testing/dos_fixture.h"

using namespace dos_test;

namespace {

// Each test builds a host folder tree under root, mounts parts of it as drives and checks the
// answers of the dos:: calls, in places repeating them through the registers of interrupt 21h. The
// steps inside a test depend on each other: current directories, free clusters, the interrupt 24h
// handler and the clock all carry over from one check to the next, so moving a line can change the
// values expected after it.
class DosDrives : public DosFixture {};

// --- Directories ---------------------------------------------------------

TEST_F(DosDrives, DirectoryCreationReusesAnExistingDirectory) {
    // The host name is mixed case on purpose: mkdir of PELVAR has to find this folder and refuse,
    // not make a second one beside it. The file inside keeps the folder from being empty for the
    // last rmdir.
    file("c/Pelvar/keep.dat", "kept");
    mount('C', "c");
    EXPECT_EQ(dos::mkdir("C:\\PELVAR"), dos::kErrAccessDenied) << "it is there: DOS refuses";
    EXPECT_EQ(dos::chdir("C:\\pelvar"), 0);
    EXPECT_EQ(read_all("KEEP.DAT"), "kept");
    // A relative name lands in the current directory, PELVAR, so this makes PELVAR\TITLE and not a
    // folder in the root.
    EXPECT_EQ(dos::mkdir("title"), 0);
    EXPECT_TRUE(fs::is_directory(root / "c/Pelvar/TITLE")) << "created with the upper-case name";
    EXPECT_EQ(dos::chdir("TITLE"), 0);
    std::string cwd;
    EXPECT_EQ(dos::getcwd(0, &cwd), 0);
    EXPECT_EQ(cwd, "PELVAR\\TITLE");
    EXPECT_EQ(dos::mkdir("\\NO\\DEEPER"), dos::kErrPathNotFound) << "a missing parent";
    // The refusals that follow have different causes, and each needs the chdir before it. TITLE is
    // refused while it is current, PELVAR while it is current itself, and PELVAR again from the
    // root because keep.dat is still in it.
    EXPECT_EQ(dos::rmdir("\\PELVAR\\TITLE"), dos::kErrCurrentDirectory);
    EXPECT_EQ(dos::chdir(".."), 0);
    EXPECT_EQ(dos::rmdir("C:\\PELVAR"), dos::kErrCurrentDirectory) << "a parent of the current one";
    // The same directory was refused above as the current one; it goes now because the current
    // directory has moved up to PELVAR.
    EXPECT_EQ(dos::rmdir("TITLE"), 0);
    EXPECT_EQ(dos::chdir("\\"), 0);
    EXPECT_EQ(dos::rmdir("PELVAR"), dos::kErrAccessDenied) << "not empty";
}

TEST_F(DosDrives, EachDriveKeepsItsOwnCurrentDirectory) {
    file("c/games/g.dat", "on c");
    file("d/disc/title/t.dat", "on d");
    mount('C', "c");
    mount('D', "d");
    // Two numberings are in use. current_drive and select_drive count from 0, so C is 2 and D is
    // 3; getcwd and disk_free count from 1, so C is 3 and D is 4, with 0 standing for the current
    // drive.
    EXPECT_EQ(dos::current_drive(), 2);
    ASSERT_EQ(dos::chdir("GAMES"), 0);
    ASSERT_EQ(dos::chdir("D:\\DISC\\TITLE"), 0);
    EXPECT_EQ(dos::current_drive(), 2) << "chdir on another drive does not select it";
    std::string c, d;
    EXPECT_EQ(dos::getcwd(3, &c), 0);
    EXPECT_EQ(dos::getcwd(4, &d), 0);
    EXPECT_EQ(c, "GAMES");
    EXPECT_EQ(d, "DISC\\TITLE");
    EXPECT_EQ(read_all("D:T.DAT"), "on d") << "a drive without a path uses that drive's directory";
    EXPECT_EQ(read_all("G.DAT"), "on c");
    // The result is the number of drive letters, 26, and it is the same for drive 7 below, which
    // is not selected. A caller can tell success from failure only by asking current_drive
    // afterwards.
    EXPECT_EQ(dos::select_drive(3), 26);
    EXPECT_EQ(dos::current_drive(), 3);
    EXPECT_EQ(read_all("T.DAT"), "on d");
    // D is current by now, so a bare C: has to search C's remembered directory, GAMES, and not C's
    // root.
    EXPECT_EQ(join(find("C:*.*", 0)), "G.DAT");
    EXPECT_EQ(dos::select_drive(7), 26) << "an unknown drive is not selected";
    EXPECT_EQ(dos::current_drive(), 3);
    std::string x;
    // Counted from 1, drive 8 is H, which is not mounted.
    EXPECT_EQ(dos::getcwd(8, &x), dos::kErrInvalidDrive);
    EXPECT_EQ(dos::chdir("Q:\\"), dos::kErrInvalidDrive);

    // The same through the registers: 19h, 0Eh, 47h.
    pc::Regs r;
    r.ah = 0x19;
    pc::int86(0x21, r);
    EXPECT_EQ(r.al, 3);
    pc::Regs q;
    // Function 47h writes the path to DS:SI. DL 0 asks for the current drive, D at this point, and
    // 3000h:0000h is the linear address 30000h read back below.
    q.ah = 0x47;
    q.dl = 0;
    q.ds = 0x3000;
    q.si = 0;
    pc::int86(0x21, q);
    ASSERT_FALSE(q.cf());
    std::string got;
    // The path ends with a NUL and comes without drive letter or leading backslash, the same form
    // getcwd gives.
    for (uint32_t i = 0; pc::peekb(0x30000 + i); ++i) got += char(pc::peekb(0x30000 + i));
    EXPECT_EQ(got, "DISC\\TITLE");
}

// --- Free space ----------------------------------------------------------

TEST_F(DosDrives, FreeSpaceAnswersStayWithin31Bits) {
    // The bytes free, clusters times sectors times sector size, have to fit a signed 32-bit
    // number, so the cluster count is cut where they would not. With 128 sectors of 512 bytes a
    // cluster is 65536 bytes, and 2147483647 / 65536 leaves 32767 whole clusters. With 64 sectors,
    // 65535 clusters make 2147450880 bytes, which still fits. One cluster of 65535 * 65535 bytes
    // is already too big, so the answer is 0.
    struct Case {
        const char* label;
        uint16_t spc;
        int32_t clusters;
        uint16_t bps;
        uint16_t want_clusters;
    } cases[] = {
        {"a small disk as set", 1, 50, 1000, 50},
        {"the largest DOS answer", 64, 65535, 512, 65535},
        {"a product past 2^31 is capped", 128, 65535, 512, 32767},
        {"huge clusters", 65535, 65535, 65535, 0},
        {"an empty disk", 8, 0, 512, 0},
    };
    for (const Case& k : cases) {
        dos::DriveConfig c;
        c.sectors_per_cluster = k.spc;
        c.free_clusters = k.clusters;
        c.bytes_per_sector = k.bps;
        // Mounting E again replaces its figures. After the loop the drive holds the last row, 8
        // sectors, 0 clusters and 512 bytes, which the register check further down relies on.
        mount('E', "e", c);
        dos::DiskFree f{};
        ASSERT_EQ(dos::disk_free(5, &f), 0) << k.label;
        EXPECT_EQ(f.sectors_per_cluster, k.spc) << k.label;
        EXPECT_EQ(f.bytes_per_sector, k.bps) << k.label;
        EXPECT_EQ(f.free_clusters, k.want_clusters) << k.label;
        // Done in 64 bits so that the check itself cannot overflow.
        int64_t product = int64_t(f.free_clusters) * f.sectors_per_cluster * f.bytes_per_sector;
        EXPECT_LE(product, int64_t(INT32_MAX)) << k.label;
        // The multiplication is unsigned, where wrapping is defined, and only the result is read
        // as signed. A product of 2^31 or more would show here as a negative number.
        EXPECT_GE(int32_t(uint32_t(f.free_clusters) * f.sectors_per_cluster * f.bytes_per_sector), 0)
            << k.label << ": the signed product the programs compute";
    }
    dos::DiskFree f{};
    EXPECT_EQ(dos::disk_free(9, &f), dos::kErrInvalidDrive);
    // Function 36h takes the drive in DL counted from 1. It returns sectors per cluster in AX,
    // free clusters in BX and bytes per sector in CX, and FFFFh in AX alone marks a bad drive.
    pc::Regs r;
    r.ah = 0x36;
    r.dl = 9;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ax, 0xFFFF) << "an invalid drive";
    r = pc::Regs();
    r.ah = 0x36;
    r.dl = 5;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.cx, 512);
    EXPECT_EQ(r.bx, 0);

    dos::DriveConfig cd;
    cd.read_only = true;
    mount('F', "f", cd);
    ASSERT_EQ(dos::disk_free(6, &f), 0);
    EXPECT_EQ(f.free_clusters, 0) << "a CD has no room";
}

TEST_F(DosDrives, ADiskFillsUpToAShortWriteAndDeletingGivesTheRoomBack) {
    dos::DriveConfig c;
    // One sector of 512 bytes per cluster and 4 clusters make a disk of 2048 bytes, small enough
    // to work out each figure below by hand.
    c.sectors_per_cluster = 1;
    c.free_clusters = 4;
    c.bytes_per_sector = 512;
    mount('C', "c", c);
    uint16_t h = 0, n = 0;
    ASSERT_EQ(dos::create("BIG.DAT", 0, &h), 0);
    std::string bytes(3000, 'x');
    // The call succeeds although 952 of the 3000 bytes were not written. The only sign of a full
    // disk is n being smaller than the count asked for, so callers have to compare the two.
    ASSERT_EQ(dos::write(h, bytes.data(), 3000, &n), 0) << "a full disk is no error";
    EXPECT_EQ(n, 2048) << "the write stops where the space ends";
    ASSERT_EQ(dos::write(h, bytes.data(), 10, &n), 0);
    EXPECT_EQ(n, 0);
    dos::close(h);
    EXPECT_EQ(fs::file_size(root / "c/BIG.DAT"), 2048u);
    dos::DiskFree f{};
    // Drive 0 is the current drive, here C.
    ASSERT_EQ(dos::disk_free(0, &f), 0);
    EXPECT_EQ(f.free_clusters, 0);
    EXPECT_EQ(dos::mkdir("X"), dos::kErrAccessDenied) << "no cluster for a directory";
    EXPECT_EQ(dos::remove("BIG.DAT"), 0);
    ASSERT_EQ(dos::disk_free(0, &f), 0);
    EXPECT_EQ(f.free_clusters, 4);
    // A partly used last cluster takes the write's first bytes.
    ASSERT_EQ(write_file("A.DAT", std::string(100, 'a'), &n), 0);
    EXPECT_EQ(n, 100);
    ASSERT_EQ(dos::disk_free(0, &f), 0);
    // Space is taken in whole clusters: 100 bytes use one of 512, which leaves 4 - 1 = 3.
    EXPECT_EQ(f.free_clusters, 3);
    ASSERT_EQ(dos::open("A.DAT", 2, &h), 0);
    uint32_t pos = 0;
    // Origin 2 with offset 0 moves to the end of the file, so the next write appends after byte
    // 100 instead of overwriting from the start.
    ASSERT_EQ(dos::seek(h, 0, 2, &pos), 0);
    ASSERT_EQ(dos::write(h, bytes.data(), 3000, &n), 0);
    // The first cluster still has 512 - 100 = 412 bytes, and the 3 free clusters add 1536,
    // together 1948.
    EXPECT_EQ(n, 2048 - 100);
    dos::close(h);
    // Re-creating a file gives its clusters back first.
    ASSERT_EQ(write_file("A.DAT", std::string(1500, 'b'), &n), 0);
    // 1500 bytes need 3 clusters and the disk was full a moment ago, so the whole write fits only
    // if the old A.DAT has released its 4 clusters before the new data arrives.
    EXPECT_EQ(n, 1500);
}

// --- Read-only and absent drives ----------------------------------------

int critical_calls = 0;
// What counting_handler leaves in AL: 0 is ignore, 1 retry, 2 abort and 3 fail. The handler is a
// plain function that gets nothing but the registers, so its answer and its records are globals,
// and a test has to set the ones it relies on.
uint8_t critical_answer = 3;
uint8_t critical_ah = 0, critical_al = 0;
uint16_t critical_di = 0;
// AL carries the drive number in and the answer out, so it has to be copied before the answer
// overwrites it.
void counting_handler(pc::Regs& r) {
    ++critical_calls;
    critical_ah = r.ah;
    critical_al = r.al;
    critical_di = r.di;
    r.al = critical_answer;
}
// The drive is marked present before retry is answered, so the repeated attempt succeeds.
// Answering retry with the drive still absent would only raise the critical error again.
void retry_once_handler(pc::Regs& r) {
    ++critical_calls;
    pc::dos_internal::set_drive_present('A', true);  // the disk goes in
    r.al = 1;
}

TEST_F(DosDrives, AReadOnlyDriveRefusesWritesWithError5AndNoCriticalError) {
    file("cd/data.bin", "on the disc");
    file("cd/sub/x.dat", "x");
    dos::DriveConfig c;
    c.read_only = true;
    mount('D', "cd", c);
    critical_calls = 0;
    // Installed to show that it is not called: a read-only drive is refused with an ordinary
    // error, and the count has to be 0 after the calls in the table.
    pc::set_vector(0x24, pc::make_stub(counting_handler));
    uint16_t h = 0;
    struct Case {
        const char* label;
        // Holds a result, not an expectation. The calls run from top to bottom while the array is
        // being built, so all of them are over before the first check.
        int err;
    } cases[] = {
        {"create", dos::create("D:\\NEW.DAT", 0, &h)},
        {"create over a file", dos::create("D:\\DATA.BIN", 0, &h)},
        {"open for writing", dos::open("D:\\DATA.BIN", 1, &h)},
        {"open for both", dos::open("D:\\DATA.BIN", 2, &h)},
        {"delete", dos::remove("D:\\DATA.BIN")},
        {"rename", dos::rename("D:\\DATA.BIN", "D:\\OTHER.BIN")},
        {"mkdir", dos::mkdir("D:\\NEWDIR")},
        {"rmdir", dos::rmdir("D:\\SUB")},
        {"set attributes", dos::set_attributes("D:\\DATA.BIN", dos::kAttrHidden)},
    };
    for (const Case& k : cases) EXPECT_EQ(k.err, dos::kErrAccessDenied) << k.label;
    EXPECT_EQ(critical_calls, 0);
    EXPECT_EQ(read_all("D:\\DATA.BIN"), "on the disc");
    EXPECT_FALSE(fs::exists(root / "cd/NEW.DAT"));
    // Function 4409h asks whether a drive is remote. BL counts from 1, so 4 is D, and bit 12 of DX
    // (1000h) is the answer.
    pc::Regs r;
    r.ah = 0x44;
    r.al = 0x09;
    r.bl = 4;
    pc::int86(0x21, r);
    EXPECT_EQ(r.dx & 0x1000, 0x1000) << "a CD answers as a remote drive";
}

TEST_F(DosDrives, AnAbsentDriveRaisesTheCriticalErrorAndTheDefaultHandlerFails) {
    file("a/disk.dat", "floppy");
    dos::DriveConfig c;
    // The host folder and its file do exist, so the failures below come from this flag alone.
    c.present = false;
    mount('A', "a", c);
    std::string log_path = (root / "pc.log").string();
    pc::set_log_file(log_path.c_str());
    uint16_t h = 0;
    EXPECT_EQ(dos::open("A:\\DISK.DAT", 0, &h), dos::kErrFailOnInt24);
    // The search helper has no error code to give; a search that fails on the absent drive shows
    // up as an empty list.
    EXPECT_EQ(join(find("A:*.*", 0)), "");
    dos::DiskFree f{};
    EXPECT_NE(dos::disk_free(1, &f), 0);
    pc::set_log_file(nullptr);
    std::string log = host("pc.log");
    EXPECT_NE(log.find("drive A: is not ready"), std::string::npos) << log;
    EXPECT_NE(log.find("Fail"), std::string::npos) << log;

    // A program's own handler sees the DOS registers and its answer holds.
    critical_calls = 0;
    critical_answer = 3;
    pc::set_vector(0x24, pc::make_stub(counting_handler));
    EXPECT_EQ(dos::create("A:\\NEW.DAT", 0, &h), dos::kErrFailOnInt24);
    EXPECT_EQ(critical_calls, 1);
    EXPECT_EQ(critical_al, 0) << "drive A";
    EXPECT_EQ(critical_di, 2) << "drive not ready";
    EXPECT_EQ(critical_ah & 0x80, 0) << "a disk error";
    // Creating a file counts as a write, so bit 0 of AH is set although no data has been moved
    // yet.
    EXPECT_EQ(critical_ah & 0x01, 1) << "while writing";
    // 18h is bit 3, fail allowed, together with bit 4, retry allowed.
    EXPECT_EQ(critical_ah & 0x18, 0x18) << "fail and retry allowed";
    critical_answer = 0;  // ignore is not allowed: it counts as fail
    EXPECT_EQ(dos::open("A:\\DISK.DAT", 0, &h), dos::kErrFailOnInt24);
    EXPECT_EQ(critical_calls, 2);

    // Retry: the handler puts the disk in, and the call goes through.
    critical_calls = 0;
    pc::set_vector(0x24, pc::make_stub(retry_once_handler));
    // The caller sees only the final success. One handler call means the second attempt found the
    // drive present and did not raise the error again.
    ASSERT_EQ(dos::open("A:\\DISK.DAT", 0, &h), 0);
    EXPECT_EQ(critical_calls, 1);
    dos::close(h);
    EXPECT_EQ(read_all("A:\\DISK.DAT"), "floppy");

    // A disk taken out while a file is open.
    ASSERT_EQ(dos::open("A:\\DISK.DAT", 0, &h), 0);
    // Marking the drive absent does not raise anything by itself. The handle stays open, and the
    // next read through it is what calls the handler; its fail answer then becomes the error of
    // that read.
    ASSERT_TRUE(pc::dos_internal::set_drive_present('A', false));
    critical_calls = 0;
    critical_answer = 3;
    pc::set_vector(0x24, pc::make_stub(counting_handler));
    char buf[8];
    uint16_t n = 0;
    EXPECT_EQ(dos::read(h, buf, sizeof buf, &n), dos::kErrFailOnInt24);
    EXPECT_EQ(critical_calls, 1);
    EXPECT_FALSE(pc::dos_internal::set_drive_present('Q', true)) << "no such drive";
}

// Answer 2 is abort: DOS ends the program that made the failing call, so control does not come
// back to the caller.
void abort_handler(pc::Regs& r) { r.al = 2; }

TEST_F(DosDrives, AnAbortAnswerEndsTheProgramAsACriticalErrorExit) {
    dos::DriveConfig c;
    c.present = false;
    mount('B', "b", c);
    // Output still buffered would be copied into the forked process and could be printed twice.
    fflush(nullptr);
    // An abort ends the process that made the call. It is made in a child so that the test itself
    // lives on to look at the result.
    pid_t pid = fork();
    if (pid == 0) {
        pc::set_log_file("");
        // The child becomes a program of its own first, so that the abort has a program to end.
        pc::dos::begin_program("ABORTER", {});
        pc::set_vector(0x24, pc::make_stub(abort_handler));
        uint16_t h = 0;
        dos::open("B:\\X.DAT", 0, &h);
        // 77 serves as a marker that the parent sees only if the open came back. _exit also keeps
        // the child from running the exit handlers it inherited from the test process.
        _exit(77);  // not reached: the program ended
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(WEXITSTATUS(st), 77);
    // Function 4Dh gives the way the last program ended in AH. The abort happened in the child and
    // the question is asked in the parent, so this record cannot live in memory private to one
    // process.
    pc::Regs r;
    r.ah = 0x4D;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ah, 2) << "ended by a critical error";
}

// --- Configuration words -------------------------------------------------

TEST_F(DosDrives, ConfigurationWordsSetTheDrives) {
    file("c/games/g.dat", "g");
    file("cd/x.dat", "x");
    folder("a");
    std::string c = (root / "c").string(), cd = (root / "cd").string(), a = (root / "a").string();
    std::string error;
    // The words have the form of environment entries, and those that mean nothing to the drives,
    // such as HOME, are passed over. PC_CWD and PC_ATTRIB name paths on drives given in the same
    // call. PC_ATTRIB separates its files with semicolons.
    ASSERT_TRUE(dos::configure({"PC_DRIVE_C=" + c, "PC_DRIVE_D=" + cd + ",ro", "PC_DRIVE_A=" + a + ",absent",
                                "PC_DRIVE_FREE_C=4,100,512", "PC_DRIVE_LABEL_D=SAMPLE",
                                "PC_CWD=C:\\GAMES", "PC_ATTRIB=C:\\GAMES\\G.DAT=HS;D:\\X.DAT=R",
                                "PC_DOS_VERSION=3.30", "HOME=/ignored"},
                               &error))
        << error;
    // Configured and present are different things: A has a folder but counts as absent. The
    // lower-case letter is accepted here, while PC_DRIVE_e is refused below.
    EXPECT_TRUE(dos::drive_configured('d'));
    EXPECT_FALSE(dos::drive_present('A'));
    EXPECT_TRUE(dos::drive_present('D'));
    std::string cwd;
    dos::getcwd(0, &cwd);
    EXPECT_EQ(cwd, "GAMES");
    dos::DiskFree f{};
    ASSERT_EQ(dos::disk_free(3, &f), 0);
    EXPECT_EQ(f.sectors_per_cluster * f.free_clusters * f.bytes_per_sector, 4 * 100 * 512);
    uint8_t attrib = 0;
    // The name has no path, so finding it depends on PC_CWD having made GAMES the current
    // directory.
    ASSERT_EQ(dos::get_attributes("G.DAT", &attrib), 0);
    EXPECT_EQ(attrib, dos::kAttrHidden | dos::kAttrSystem);
    EXPECT_EQ(join(find("D:*.*", dos::kAttrVolume)), "SAMPLE");
    pc::Regs r;
    r.ah = 0x30;
    pc::int86(0x21, r);
    // Function 30h returns the major version in AL and the minor one in AH, so 3.30 is 3 and 30.
    EXPECT_EQ(r.al, 3);
    EXPECT_EQ(r.ah, 30);

    struct Case {
        const char* label;
        // Only a part of the message is compared, so the wording around it may change without
        // breaking the row.
        std::string word, says;
    } bad[] = {
        {"a missing folder", "PC_DRIVE_E=" + (root / "none").string(), "is not there"},
        {"a file as folder", "PC_DRIVE_E=" + (root / "c/games/g.dat").string(), "not a folder"},
        {"no folder", "PC_DRIVE_E=,ro", "no folder"},
        {"a lower-case letter", "PC_DRIVE_e=" + c, "drive letter"},
        {"free space of no drive", "PC_DRIVE_FREE_Q=1,1,1", "no drive"},
        {"two free-space figures", "PC_DRIVE_FREE_C=1,1", "expected"},
        {"a zero sector size", "PC_DRIVE_FREE_C=1,1,0", "expected"},
        {"a figure past 16 bits", "PC_DRIVE_FREE_C=70000,1,512", "expected"},
        {"a label too long", "PC_DRIVE_LABEL_C=TWELVECHARSX", "volume label"},
        {"a current directory not there", "PC_CWD=C:\\NOWHERE", "no such directory"},
        {"attributes of no file", "PC_ATTRIB=C:\\NONE.DAT=H", "no file"},
        {"an unknown attribute", "PC_ATTRIB=C:\\GAMES\\G.DAT=Q", "unknown attribute"},
        {"a bad version", "PC_DOS_VERSION=five", "expected"},
    };
    for (const Case& k : bad) {
        // Cleared so that text from an earlier row cannot satisfy this one.
        error.clear();
        // C is configured again with each bad word. The rows that speak of C therefore have a
        // valid drive to refer to, and the failure comes from the second word.
        EXPECT_FALSE(dos::configure({"PC_DRIVE_C=" + c, k.word}, &error)) << k.label;
        EXPECT_NE(error.find(k.says), std::string::npos) << k.label << ": " << error;
    }
}

TEST_F(DosDrives, EachDrivesMarksFileSetsAttributesAndTheWordAddsToIt) {
    for (const char* f : {"c/V32/HIDDEN.DAT", "c/V32/SYSTEM.DAT", "c/V32/BOTH.DAT", "c/V32/PLAIN.DAT",
                          "c/TOP.DAT", "a/A.DAT"})
        file(f, "x");
    file("c/.pcattrib", "# the sample drive's marks\r\n"
                        "V32\\HIDDEN.DAT=H\r\n"
                        "\\V32\\system.dat=s\n"
                        "\n"
                        "V32\\GONE.DAT=H\n"  // not there any more: skipped
                        "TOP.DAT=R\n"
                        "V32\\BOTH.DAT=H\n");
    file("a/.pcattrib", "A.DAT=HS\n");  // a disk not in its drive keeps its marks
    std::string c = (root / "c").string(), a = (root / "a").string();
    std::string error;
    pc::set_log_file((root / "log").c_str());
    // C is read-only here, yet its marks and the PC_ATTRIB word still take effect. They are
    // applied by the configuration and not by the DOS call for setting attributes, which a
    // read-only drive refuses.
    ASSERT_TRUE(dos::configure({"PC_DRIVE_C=" + c + ",ro", "PC_DRIVE_A=" + a + ",absent",
                                "PC_ATTRIB=C:\\V32\\BOTH.DAT=S"},
                               &error))
        << error;
    // Comments and blank lines count as lines: the comment is 1, HIDDEN 2, system 3, the blank 4
    // and GONE 5. A mark for a missing file is logged and skipped, whereas the malformed lines
    // further down make configure fail.
    EXPECT_NE(host("log").find(".pcattrib line 5: no file C:\\V32\\GONE.DAT"), std::string::npos)
        << host("log");
    EXPECT_FALSE(dos::drive_present('A'));
    // The disk has to be in the drive before a DOS call can ask for the attributes of A.DAT.
    ASSERT_TRUE(pc::dos_internal::set_drive_present('A', true));
    struct Case {
        const char* path;
        uint8_t attrib;
    };
    // Marks replace the default instead of adding to it: an unmarked file has the archive bit, a
    // marked one has just its letters. BOTH.DAT has H in the marks file and S in the word, and
    // ends with S alone, not HS.
    const Case cases[] = {
        {"C:\\V32\\HIDDEN.DAT", dos::kAttrHidden},
        {"C:\\V32\\SYSTEM.DAT", dos::kAttrSystem},
        {"C:\\V32\\BOTH.DAT", dos::kAttrSystem},  // the word's letters win
        {"C:\\V32\\PLAIN.DAT", dos::kAttrArchive},
        {"C:\\TOP.DAT", dos::kAttrReadOnly},
        {"A:\\A.DAT", uint8_t(dos::kAttrHidden | dos::kAttrSystem)},
    };
    for (const Case& k : cases) {
        // FFh matches no row, so an attribute that was never written cannot pass.
        uint8_t attrib = 0xFF;
        EXPECT_EQ(dos::get_attributes(k.path, &attrib), 0) << k.path;
        EXPECT_EQ(attrib, k.attrib) << k.path;
    }
    EXPECT_EQ(join(find("C:\\*.*", dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem)), "TOP.DAT V32")
        << "the marks file is no DOS name";
    // The marks file does exist on the host; read_all gives this text because DOS cannot open it
    // under that name.
    EXPECT_EQ(read_all("C:\\.PCATTRIB"), "<no file>");

    struct Bad {
        const char* label;
        const char* marks;
        const char* says;
    };
    const Bad bad[] = {
        {"no letters", "TOP.DAT=R\nV32\\HIDDEN.DAT\n", "line 2: expected"},
        {"a drive letter", "C:\\TOP.DAT=H\n", "line 1: \"C:\\TOP.DAT\" is not a path from the drive's root"},
        {"no path", "=H\n", "line 1: \"\" is not a path"},
        {"an unknown letter", "# one\r\n\r\nTOP.DAT=HX\r\n", "line 3: unknown attribute letter 'X'"},
    };
    for (const Bad& k : bad) {
        // The marks file is written anew for each row, and configure has to read it again each
        // time.
        file("c/.pcattrib", k.marks);
        error.clear();
        EXPECT_FALSE(dos::configure({"PC_DRIVE_C=" + c}, &error)) << k.label;
        EXPECT_NE(error.find(".pcattrib " + std::string(k.says)), std::string::npos) << k.label << ": " << error;
    }
}

// --- Date and time -------------------------------------------------------

TEST_F(DosDrives, TheDosClockFollowsTheBiosTickAndCrossesMidnight) {
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, 1995);
    EXPECT_EQ(d.month, 6);
    EXPECT_EQ(d.day, 1);
    // Weekdays count from 0 for Sunday.
    EXPECT_EQ(d.weekday, 4) << "1 June 1995 was a Thursday";
    dos::Time t = dos::get_time();
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 9 * 3600 + 59 * 60 + 59)
        << "the boot's 10:00 as the tick count gives it, a hundredth short";
    // The BIOS counts about 18.2 ticks a second, so the clock moves in steps of roughly 5.5
    // hundredths. 10:00 falls between two ticks, and the tick below it reads as 9:59:59.98.
    EXPECT_EQ(t.hundredths, 98);
    ASSERT_TRUE(dos::set_time({12, 0, 0, 0}));
    t = dos::get_time();
    EXPECT_EQ(dos::pack_time(t), dos::pack_time({12, 0, 0, 0}));
    // Unlike the boot time, a time that has just been set reads back exactly and is not rounded
    // down to a tick.
    EXPECT_EQ(t.hundredths, 0);
    pc::advance(1500 * pc::kPsPerMs);
    t = dos::get_time();
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 1);
    // 1.5 seconds after 12:00:00 is second 1 and 50 hundredths; the margin of 6 covers one tick.
    EXPECT_NEAR(t.hundredths, 50, 6) << "to the tick";

    ASSERT_TRUE(dos::set_time({23, 59, 59, 50}));
    pc::Regs r;
    r.ah = 0x2C;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ch, 23);
    EXPECT_EQ(r.cl, 59);
    EXPECT_EQ(r.dh, 59);
    // Starting half a second before midnight, two seconds lead to about 00:00:01.5 on 2 June, a
    // Friday, which is weekday 5.
    pc::advance(2 * pc::kPsPerSecond);
    r = pc::Regs();
    r.ah = 0x2A;
    pc::int86(0x21, r);
    EXPECT_EQ(r.cx, 1995);
    EXPECT_EQ(r.dh, 6);
    EXPECT_EQ(r.dl, 2) << "the date moved on at midnight";
    EXPECT_EQ(r.al, 5);
    t = dos::get_time();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_LE(t.second, 1);

    // The year 1979 is refused because DOS dates begin with 1980.
    struct Case {
        const char* label;
        bool ok;
    } cases[] = {
        {"hour 24", dos::set_time({24, 0, 0, 0})},
        {"hundredths 100", dos::set_time({1, 0, 0, 100})},
        {"30 February", dos::set_date({1996, 2, 30, 0})},
        {"1979", dos::set_date({1979, 12, 31, 0})},
        {"month 13", dos::set_date({1996, 13, 1, 0})},
    };
    for (const Case& k : cases) EXPECT_FALSE(k.ok) << k.label;
    // 1996 is a leap year, so the 29th is taken where the 30th was refused. The last field, the
    // weekday, is 0 although that day was a Thursday: set_date accepts it all the same.
    ASSERT_TRUE(dos::set_date({1996, 2, 29, 0}));
    d = dos::get_date();
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.month, 2);
    r = pc::Regs();
    r.ah = 0x2D;
    r.ch = 25;
    pc::int86(0x21, r);
    // Function 2Dh reports a refused time with FFh in AL and not with the carry flag.
    EXPECT_EQ(r.al, 0xFF);
}

TEST_F(DosDrives, FilesWrittenCarryTheDosDateNotTheHostOne) {
    mount('C', "c");
    // Noon differs from the time at boot, so an hour of 12 in the directory entry shows that the
    // stamp was taken from the DOS clock.
    ASSERT_TRUE(dos::set_time({12, 0, 0, 0}));
    ASSERT_EQ(write_file("STAMP.DAT", "s"), 0);
    dos::Dta dta{};
    ASSERT_EQ(dos::find_first("STAMP.DAT", 0, &dta), 0);
    // The unary plus makes a copy of the value. EXPECT_EQ takes its arguments by reference and
    // would otherwise bind to the field inside the structure.
    EXPECT_EQ(+dta.date, dos::pack_date({1995, 6, 1, 0}));
    // A packed DOS time keeps the hour in its top five bits, so shifting by 11 leaves the 12.
    EXPECT_EQ(+dta.time >> 11, 12);
    uint16_t h = 0, t = 0, d = 0;
    ASSERT_EQ(dos::open("STAMP.DAT", 0, &h), 0);
    ASSERT_EQ(dos::file_time(h, &t, &d), 0);
    // The date asked for through a handle has to agree with the one the directory search gives.
    EXPECT_EQ(d, +dta.date);
    dos::close(h);
}

} // namespace
