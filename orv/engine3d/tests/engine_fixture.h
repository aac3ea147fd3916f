// The engine's test fixture: a booted machine with the library's heaps
// set up, drive C: for the model and world files our builder writes, the
// fatal errors caught (code and text), the play module's settings.
#pragma once
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/merge.h"
#include "orv/engine3d/objects.h"
#include "orv/engine3d/variant.h"
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "tools/orv/model3d_builder.h"

#include <optional>
#include <string>

namespace enginetest {

using libtest::Disk;
using libtest::Outcome;
using tools::Bytes;

class Engine3DTest : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        libtest::reset_files();
        mem_init(20000);
        disk.emplace();
        r3d_choose_variant(R3D_PLAY_VARIANT);
        r3d_set_cpu_class(0);
    }
    void TearDown() override {
        disk.reset();
        libtest::reset_files();
        sys_fatal_nesting = 0;
        LibFixture::TearDown();
    }
    void put(const std::string& name, const Bytes& bytes) { disk->put(name, bytes); }
    template <class F>
    static Outcome run(F f) {
        return Disk::run(f);
    }
    // Blocks held in the main and the permanent heap.
    static std::pair<int, int> blocks() { return {mem_heaps[0].count, mem_heaps[1].count}; }

    std::optional<Disk> disk;
};

// A model of the given vertices and one face over the first three (or
// fewer), with one part.
inline tools::Model3DFile model_of(std::vector<std::array<int16_t, 3>> vertices) {
    tools::Model3DFile m;
    m.vertices = std::move(vertices);
    tools::Model3DFace f;
    for (uint8_t i = 0; i < m.vertices.size() && i < 3; ++i) f.vertices.push_back(i);
    m.faces.push_back(f);
    m.parts.push_back({0, 0, 0, -1});
    return m;
}

}  // namespace enginetest
