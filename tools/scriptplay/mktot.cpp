// mktot SOURCE [OUTDIR]: assembles a TOT script and writes NAME.TOT and,
// when the source has them, NAME.EXT, the per-language text file,
// commun.imN and commun.exN into OUTDIR (default: the current folder).
#include "tools/scriptplay/tot_assembler.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mktot SOURCE [OUTDIR]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mktot: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream s;
    s << in.rdbuf();
    TotFiles f;
    std::string error;
    if (!assemble_tot(s.str(), &f, &error)) {
        std::fprintf(stderr, "mktot: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string dir = argc == 3 ? std::string(argv[2]) + "/" : "";
    struct Out {
        std::string name;
        const Bytes* data;
    } outs[] = {{f.name + ".TOT", &f.tot}, {f.name + ".EXT", &f.ext}, {f.name + "." + f.texts_ext, &f.texts},
                {tot_ima_name(f), &f.ima}, {tot_exn_name(f), &f.exn}};
    for (const Out& o : outs) {
        if (o.data != &f.tot && o.data->empty()) continue;
        if (!write_file(dir + o.name, *o.data)) {
            std::fprintf(stderr, "mktot: cannot write %s\n", (dir + o.name).c_str());
            return 1;
        }
        std::printf("%s\n", (dir + o.name).c_str());
    }
    return 0;
}
