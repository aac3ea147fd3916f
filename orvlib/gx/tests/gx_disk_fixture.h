// The drawing fixture with drive C: and the fatal errors caught (the
// pictures, fonts and sprite sets load their files from it).
#pragma once
#include "orvlib/gx/tests/gx_fixture.h"
#include "orvlib/tests/disk_fixture.h"

#include <optional>

namespace gxtest {

class GxDiskFixture : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        libtest::reset_files();
        disk.emplace();
    }
    void TearDown() override {
        disk.reset();
        libtest::reset_files();
        lib_config.pack_on = 0;
        GxFixture::TearDown();
    }
    // A 256-colour surface over host memory of exactly its size, so that a
    // write past it is a sanitizer finding.
    struct HostSurface {
        std::vector<uint8_t> bytes;
        GxSurface s{};
        HostSurface(uint16_t w, uint16_t h, uint8_t fill = 0) : bytes(size_t(w) * h, fill) {
            s.width = w;
            s.height = h;
            s.planes = 1;
            s.type = 19 + GX_MEMORY_SURFACE;
            s.pixels = bytes.data();
        }
    };
    std::optional<libtest::Disk> disk;
};

}  // namespace gxtest
