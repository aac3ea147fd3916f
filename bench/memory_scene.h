#pragma once
// What the 3D benches draw with and on: a 256-colour surface over host
// memory (the drawing needs no machine) and a model of our builder held
// in memory as the loader would give it.

#include "orv/engine3d/objects.h"
#include "orvlib/gx/surface.h"
#include "tools/orv/model3d_builder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct MemorySurface {
    std::vector<uint8_t> bytes;
    GxSurface s;
    explicit MemorySurface(uint16_t w = 320, uint16_t h = 200)
        : bytes(size_t(w) * h, 0), s{w, h, 1, uint16_t(19 + GX_MEMORY_SURFACE), nullptr, 0} {
        s.pixels = bytes.data();
    }
};

// Movable (the vectors keep their buffers), not copyable: the model points
// into them.
struct MemoryModel {
    std::vector<int16_t> vertices;
    std::vector<Face3D> faces;
    std::vector<Part3D> parts;
    Model3D m{};
    explicit MemoryModel(const tools::Model3DFile& f) {
        for (const auto& v : f.vertices) vertices.insert(vertices.end(), v.begin(), v.end());
        for (const tools::Model3DFace& g : f.faces) {
            Face3D face{};
            face.vertex_count = int16_t(g.vertices.size());
            for (size_t k = 0; k < g.vertices.size(); ++k) face.vertex[k] = g.vertices[k];
            face.face_type = g.type;
            face.colour = g.colour;
            faces.push_back(face);
        }
        for (const tools::Model3DPart& p : f.parts)
            parts.push_back({p.first_face, p.last_face, p.ref_vertex, p.lod_limit});
        m.vertex_count = int16_t(f.vertices.size());
        m.vertices = vertices.data();
        m.face_count = int16_t(faces.size());
        m.faces = faces.data();
        m.part_count = int16_t(parts.size());
        m.parts = parts.data();
        m.radius = f.radius;
        m.far_limit = f.far_limit;
        m.collision_size = f.collision_size;
    }
    MemoryModel(MemoryModel&&) = default;
    MemoryModel(const MemoryModel&) = delete;
    MemoryModel& operator=(const MemoryModel&) = delete;
};
