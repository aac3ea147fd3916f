// An extended operation run on operands of the fuzzer's choosing: each
// value assembled as an expression (with its end byte) into a buffer of
// the machine, the operation reading them from there.
#pragma once
#include "scriptplay/base/memory.h"
#include "scriptplay/script/expr.h"
#include "tools/scriptplay/tot_assembler.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace fuzz_sp {

inline void run_xop(std::initializer_list<int> values, void (*xop)()) {
    tools::Bytes b;
    std::string error;
    for (int v : values) {
        tools::Bytes e;  // the assembler gives each expression on its own
        tools::assemble_expression(std::to_string(v), &e, &error);
        b.insert(b.end(), e.begin(), e.end());
        b.push_back(99);
    }
    auto* at = static_cast<uint8_t*>(ram_alloc(int32_t(b.size())));
    if (!at) return;
    memcpy(at, b.data(), b.size());
    const uint8_t* end = script_end;
    script_pos = at;
    script_end = at + b.size();
    xop();
    script_end = end;
    ram_free(at);
}

}  // namespace fuzz_sp
