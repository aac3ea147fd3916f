// The directory search over a small drive layout: attributes asked for and
// not, sorted names, invisible host names and links, the DTA in the image;
// the devices found in every directory and the multiplex dispatcher.
#include "pc/testing/dos_fixture.h"

using namespace dos_test;

namespace {

// Each test builds host files under the fixture's root first, then mounts the folder c as drive C:
// and searches it by DOS names. What lies beside c, such as outside.txt, is not on the drive.
class DosSearch : public DosFixture {};

// --- The search ----------------------------------------------------------

TEST_F(DosSearch, SearchFindsWhatTheAttributesAskForInSortedOrder) {
    // The host names mix upper and lower case and are not made in order, so the expected lists
    // show both the upper-casing and the sorting.
    file("c/b.txt", "bb");
    file("c/A.TXT", "a");
    file("c/hidden.txt", "h");
    file("c/io.sys", "s");
    file("c/ro.txt", "r");
    file("c/NOEXT", "n");
    file("c/Long Name.text", "invisible: not an 8.3 name");
    file("c/sub/inner.dat", "i");
    file("outside.txt", "o");
    // The link has a valid 8.3 name and sits in the mounted folder, but its target is outside.
    // Neither it nor the long name appears in an expected list below.
    fs::create_symlink(root / "outside.txt", root / "c/link.txt");
    dos::DriveConfig c;
    // The label fills the 11 places of a directory entry's name, so a search shows it as 8 and 3:
    // "DISC LAB" and "EL1" with a dot between.
    c.label = "DISC LABEL1";
    mount('C', "c", c);
    // Set after the mount, because the attributes are given by DOS path.
    ASSERT_EQ(dos::set_attributes("C:\\HIDDEN.TXT", dos::kAttrHidden), 0);
    ASSERT_EQ(dos::set_attributes("c:\\io.sys", dos::kAttrSystem | dos::kAttrHidden), 0);
    ASSERT_EQ(dos::set_attributes("C:\\RO.TXT", dos::kAttrReadOnly), 0);

    // Normal files come back whatever is asked; the hidden, system and directory bits add their
    // kinds. A file needs each of its own bits asked for, so IO.SYS, hidden and system, is missing
    // from the search for hidden files. The volume bit alone is different: it gives the label and
    // no files.
    struct Case {
        const char* label;
        const char* pattern;
        uint16_t attrib;
        const char* names;
    } cases[] = {
        {"normal files only", "C:\\*.*", 0, "A.TXT B.TXT NOEXT RO.TXT"},
        {"with hidden", "*.*", dos::kAttrHidden, "A.TXT B.TXT HIDDEN.TXT NOEXT RO.TXT"},
        {"with hidden and system", "*.*", dos::kAttrHidden | dos::kAttrSystem,
         "A.TXT B.TXT HIDDEN.TXT IO.SYS NOEXT RO.TXT"},
        {"with directories", "*.*", dos::kAttrDirectory, "A.TXT B.TXT NOEXT RO.TXT SUB"},
        {"everything", "*.*", 0x3F, "DISC LAB.EL1 A.TXT B.TXT HIDDEN.TXT IO.SYS NOEXT RO.TXT SUB"},
        {"the volume label alone", "*.*", dos::kAttrVolume, "DISC LAB.EL1"},
        {"an extension", "*.TXT", 0, "A.TXT B.TXT RO.TXT"},
        {"question marks", "?.TXT", 0, "A.TXT B.TXT"},
        {"a star alone is names without extension", "*", dos::kAttrDirectory, "NOEXT SUB"},
        {"a subdirectory lists . and ..", "C:SUB\\*.*", dos::kAttrDirectory, ". .. INNER.DAT"},
        {"lower case pattern", "sub\\inner.*", 0, "INNER.DAT"},
        {"an exact name", "b.txt", 0, "B.TXT"},
        {"nothing matches", "*.ZZZ", 0x3F, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(join(find(k.pattern, k.attrib)), k.names) << k.label;

    dos::Dta dta{};
    ASSERT_EQ(dos::find_first("B.TXT", 0, &dta), 0);
    // The plus sign makes a temporary of the field, so EXPECT_EQ binds its reference to a copy and
    // not into the structure.
    EXPECT_EQ(+dta.size, 2u);
    EXPECT_EQ(+dta.attrib, dos::kAttrArchive);
    ASSERT_EQ(dos::find_first("RO.TXT", 0, &dta), 0);
    EXPECT_EQ(+dta.attrib, dos::kAttrReadOnly) << "read-only files are normal files to a search";

    int err = 0;
    // The two errors tell cases apart: a directory that exists but holds no match, and a directory
    // that is not there.
    find("*.ZZZ", 0, &err);
    EXPECT_EQ(err, dos::kErrNoMoreFiles);
    find("NOPE\\*.*", 0, &err);
    EXPECT_EQ(err, dos::kErrPathNotFound);
    dos::Dta stale{};
    EXPECT_EQ(dos::find_next(&stale), dos::kErrNoMoreFiles) << "a DTA no search filled";
}

TEST_F(DosSearch, SearchThroughInterrupt21UsesTheDtaInTheImage) {
    file("c/one.dat", "12345");
    file("c/two.dat", "");
    mount('C', "c");
    // Both buffers are in this segment: the pattern at offset 100h, with its NUL, and the DTA at
    // 200h.
    const uint16_t seg = 0x2000;
    const char pattern[] = "*.DAT";
    for (uint32_t i = 0; i < sizeof pattern; ++i) pc::pokeb(FarPtrLinear(seg, 0x100 + i), uint8_t(pattern[i]));
    pc::Regs r;
    r.ah = 0x1A;
    r.ds = seg;
    r.dx = 0x0200;
    pc::int86(0x21, r);
    pc::Regs g;
    g.ah = 0x2F;
    pc::int86(0x21, g);
    EXPECT_EQ(g.es, seg);
    EXPECT_EQ(g.bx, 0x0200);
    std::vector<std::string> names;
    pc::Regs f;
    f.ah = 0x4E;
    f.cx = 0;
    f.ds = seg;
    f.dx = 0x100;
    pc::int86(0x21, f);
    while (!f.cf()) {
        std::string n;
        // The name starts at 1Eh in the DTA and has 13 bytes: eight, a dot, three and a NUL. The
        // file's size is the double word at 1Ah, hence 21Ah in the segment.
        for (uint32_t i = 0x1E; i < 0x2B && pc::peekb(FarPtrLinear(seg, 0x200 + i)); ++i)
            n += char(pc::peekb(FarPtrLinear(seg, 0x200 + i)));
        names.push_back(n + "=" + std::to_string(pc::peekd(FarPtrLinear(seg, 0x21A))));
        // Find next is given nothing but its function number. The state of the search is in the
        // DTA, so no pattern or attribute is passed again.
        f = pc::Regs();
        f.ah = 0x4F;
        pc::int86(0x21, f);
    }
    EXPECT_EQ(f.ax, dos::kErrNoMoreFiles);
    EXPECT_EQ(join(names), "ONE.DAT=5 TWO.DAT=0");
}

// --- Devices -------------------------------------------------------------

std::string mixer_text;
// Collects what is written in a global, since the context pointer is not used; a test has to clear
// the text first. Returning n reports that all the bytes were taken.
uint16_t mixer_write(void*, const uint8_t* buf, uint16_t n) {
    mixer_text.append(reinterpret_cast<const char*>(buf), n);
    return n;
}

TEST_F(DosSearch, DevicesAreInEveryDirectory) {
    file("c/out/x.dat", "x");
    file("c/nul.txt", "a host file named like a device is not seen");
    mount('C', "c");
    uint16_t h = 0, n = 0;
    // A device answers in any directory that exists and with any extension, but the directory
    // itself is still looked up.
    struct Case {
        const char* path;
        int err;
    } cases[] = {
        {"NUL", 0},
        {"C:\\OUT\\NUL", 0},
        {"c:\\out\\nul.xyz", 0},
        {"C:\\MISSING\\NUL", dos::kErrPathNotFound},  // how a program tests for a directory
    };
    for (const Case& k : cases) {
        int err = dos::open(k.path, 0, &h);
        EXPECT_EQ(err, k.err) << k.path;
        if (!err) dos::close(h);
    }
    ASSERT_EQ(dos::open("NUL", 2, &h), 0);
    // NUL takes all that is written and gives nothing back: a read succeeds with 0 bytes, which is
    // end of file.
    EXPECT_EQ(dos::write(h, "abc", 3, &n), 0);
    EXPECT_EQ(n, 3);
    char buf[4];
    EXPECT_EQ(dos::read(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 0);
    uint16_t info = 0;
    EXPECT_EQ(dos::device_info(h, &info), 0);
    EXPECT_EQ(info & 0x84, 0x84) << "a device, the NUL device";
    dos::close(h);
    EXPECT_EQ(join(find("*.*", 0)), "") << "no device and no shadowed file is listed";

    mixer_text.clear();
    pc::DeviceOps ops;
    ops.write = mixer_write;
    // Registered in lower case, then opened and unregistered in upper case: device names ignore
    // case as file names do.
    ASSERT_TRUE(pc::register_device("mvproas", ops));
    EXPECT_FALSE(pc::register_device("NUL", ops)) << "the machine's own devices stay";
    EXPECT_FALSE(pc::register_device("TOOLONGNAME", ops));
    ASSERT_EQ(dos::open("MVPROAS", 2, &h), 0);
    const char set[] = "SET MASTER MIXER LEFT TO 50 PERCENT";
    // The size counts the closing NUL, so 36 bytes are sent and the driver must get that NUL as
    // well.
    EXPECT_EQ(dos::write(h, set, sizeof set, &n), 0);
    EXPECT_EQ(n, sizeof set);
    dos::close(h);
    EXPECT_EQ(mixer_text, std::string(set, sizeof set));
    pc::unregister_device("MVPROAS");
    EXPECT_EQ(dos::open("MVPROAS", 2, &h), dos::kErrFileNotFound);
}

// Takes the installation check, AL=0, and answers FFh. For other functions it returns false
// without touching the registers, which the last case depends on.
bool mux_test(pc::Regs& r) {
    if (r.al != 0x00) return false;
    r.al = 0xFF;
    return true;
}

TEST_F(DosSearch, TheMultiplexDispatcherGivesACallToItsDriver) {
    ASSERT_TRUE(pc::register_multiplex(0xD7, mux_test));
    // A second driver for the same number is refused. This one would leave AL at 0, so the FFh
    // below also shows that the first is still in place.
    EXPECT_FALSE(pc::register_multiplex(0xD7, [](pc::Regs&) { return true; }));
    pc::Regs r;
    r.ax = 0xD700;
    pc::int86(0x2F, r);
    EXPECT_EQ(r.al, 0xFF) << "installed";
    r.ax = 0xD600;
    pc::int86(0x2F, r);
    EXPECT_EQ(r.al, 0x00) << "nobody has id D6h";
    r.ax = 0xD705;
    r.bx = 0x1234;
    pc::int86(0x2F, r);
    EXPECT_EQ(r.ax, 0xD705) << "a call the driver does not take comes back as it went";
    pc::unregister_multiplex(0xD7);
}

} // namespace
