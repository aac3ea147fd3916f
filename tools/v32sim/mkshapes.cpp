// mkshapes OUT [--damaged KIND]: writes a chunk file with one "DAT:" shape
// set of the test shapes (shaded cube, one-sided pyramid, two-sided plane,
// animated part with a child, sprite, dot), or that set with one fault:
// offset, count, nolod, corner, loop, deep.
//   mkshapes shapes.dat
//   mkshapes bad.dat --damaged loop
#include "tools/v32sim/shape_set_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--damaged") == 0)) {
        std::fprintf(stderr, "usage: mkshapes OUT [--damaged offset|count|nolod|corner|loop|deep]\n");
        return 2;
    }
    Bytes block;
    if (argc == 2) {
        block = shape_set_block(test_shapes());
    } else {
        const std::string kind = argv[3];
        const struct {
            const char* name;
            ShapeDamage damage;
        } kinds[] = {{"offset", ShapeDamage::TableOffsetPastBlock}, {"count", ShapeDamage::PartsPastBlock},
                     {"nolod", ShapeDamage::NoLod},                 {"corner", ShapeDamage::CornerPastTable},
                     {"loop", ShapeDamage::ChildLoop},              {"deep", ShapeDamage::TooDeep}};
        bool found = false;
        for (const auto& k : kinds)
            if (kind == k.name) {
                block = damaged_shape_set_block(k.damage);
                found = true;
            }
        if (!found) {
            std::fprintf(stderr, "mkshapes: no damage named %s\n", kind.c_str());
            return 2;
        }
    }
    if (!write_file(argv[1], build_chunk_file({chunk_leaf("DAT:", block)}))) {
        std::fprintf(stderr, "mkshapes: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
