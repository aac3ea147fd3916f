// mkterrain OUT [--damaged KIND]: writes a terrain table file of the test
// terrain (a "DAT:" set of the runway, the hill, the plateau and the ridge,
// and its "GID:" ground table), or that file with one fault in the ground
// table: entry, areas, edges, plane, many (an area of 33 edges).
//   mkterrain t3.dat
//   mkterrain bad.dat --damaged plane
#include "tools/v32sim/terrain_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--damaged") == 0)) {
        std::fprintf(stderr, "usage: mkterrain OUT [--damaged entry|areas|edges|plane|many]\n");
        return 2;
    }
    Bytes file;
    if (argc == 2) {
        file = terrain_table_file(test_terrain());
    } else {
        const std::string kind = argv[3];
        const struct {
            const char* name;
            GroundDamage damage;
        } kinds[] = {{"entry", GroundDamage::EntryPastPayload},
                     {"areas", GroundDamage::AreasPastPayload},
                     {"edges", GroundDamage::EdgesPastPayload},
                     {"plane", GroundDamage::PlanePastPayload},
                     {"many", GroundDamage::TooManyEdges}};
        bool found = false;
        for (const auto& k : kinds)
            if (kind == k.name) {
                file = damaged_terrain_file(k.damage);
                found = true;
            }
        if (!found) {
            std::fprintf(stderr, "mkterrain: no damage named %s\n", kind.c_str());
            return 2;
        }
    }
    if (!write_file(argv[1], file)) {
        std::fprintf(stderr, "mkterrain: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
