// mkterrain OUT [--damaged KIND] [--ground]: writes a terrain table file of
// the test terrain (a "DAT:" set of the runway, the hill, the plateau and
// the ridge, and its "GID:" ground table), or that file with one fault in
// the ground table: entry, areas, edges, plane, many (an area of 33
// edges), overlap (areas over the entry list), single (a single-area box
// of no area record). --ground writes the ground table's payload alone.
//   mkterrain t3.dat
//   mkterrain bad.dat --damaged plane
//   mkterrain gid.bin --ground
#include "tools/v32sim/terrain_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    bool ground = false, damaged = false;
    GroundDamage damage = GroundDamage::EntryPastPayload;
    const struct {
        const char* name;
        GroundDamage damage;
    } kinds[] = {{"entry", GroundDamage::EntryPastPayload},  {"areas", GroundDamage::AreasPastPayload},
                 {"edges", GroundDamage::EdgesPastPayload},  {"plane", GroundDamage::PlanePastPayload},
                 {"many", GroundDamage::TooManyEdges},       {"overlap", GroundDamage::AreasInEntries},
                 {"single", GroundDamage::SingleAreaPast}};
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--ground") == 0) {
            ground = true;
        } else if (std::strcmp(argv[i], "--damaged") == 0 && i + 1 < argc) {
            const std::string kind = argv[++i];
            damaged = false;
            for (const auto& k : kinds)
                if (kind == k.name) {
                    damage = k.damage;
                    damaged = true;
                }
            if (!damaged) {
                std::fprintf(stderr, "mkterrain: no damage named %s\n", kind.c_str());
                return 2;
            }
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: mkterrain OUT [--damaged entry|areas|edges|plane|many|overlap|single] [--ground]\n");
        return 2;
    }
    Bytes file;
    if (ground) {
        std::vector<GroundDesc> g;
        for (const TerrainShape& t : test_terrain()) g.push_back(t.ground);
        file = damaged ? damaged_ground_table(damage) : ground_table_block(g);
    } else {
        file = damaged ? damaged_terrain_file(damage) : terrain_table_file(test_terrain());
    }
    if (!write_file(argv[1], file)) {
        std::fprintf(stderr, "mkterrain: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
