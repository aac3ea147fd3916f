// mkmodel: MODEL.DAT, the flight simulator's aircraft.
//   mkmodel OUT [FIELD=VALUE...]   our aircraft, the fields named changed
//   mkmodel --fields               lists the field names
#include "tools/v32sim/model_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Starts from the built-in aircraft and applies the FIELD=VALUE arguments to it in order. The file
// is written only after all of them are accepted, so a bad setting ends with status 2 and leaves
// OUT untouched.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--fields") == 0) {
        for (const std::string& name : tools::model_field_names()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mkmodel OUT [FIELD=VALUE...]\n       mkmodel --fields\n");
        return 2;
    }
    tools::ModelValues model = tools::our_model();
    for (int i = 2; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        char* end = nullptr;
        const long v = eq ? std::strtol(eq + 1, &end, 0) : 0;
        // The order of these tests matters: without an '=' eq and end are null, and !eq stops the
        // chain before either is used. Base 0 reads 0x10 as 16 and 010 as 8.
        if (!eq || end == eq + 1 || *end || v < INT32_MIN || v > INT32_MAX ||
            !tools::model_set(&model, std::string(argv[i], size_t(eq - argv[i])), int32_t(v))) {
            std::fprintf(stderr, "mkmodel: bad field setting %s\n", argv[i]);
            return 2;
        }
    }
    if (!tools::write_file(argv[1], tools::model_file(model))) {
        std::fprintf(stderr, "mkmodel: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
