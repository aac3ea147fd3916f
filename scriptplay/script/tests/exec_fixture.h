// The fixture of the executor's tests: scripts from our assembler loaded
// as the scene and run from their main block, with the executor's and the
// extended operations' state back at the start for each case.
#pragma once
#include "scriptplay/base/tests/base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/tot_assembler.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace sptest {

class ExecFixture : public BaseFixture {
public:
    struct Case {
        const char* label;
        const char* code;  // after the header; "start:" labels the main block
        std::vector<std::pair<uint32_t, int32_t>> vars;  // variable n holds the value afterwards
        uint8_t leave = 0;
        bool at_start = false;  // the position stays at the script's start
    };

    void SetUp() override {
        BaseFixture::SetUp();
        reset();
    }
    void TearDown() override {
        tot_free_scene();
        script_vars = nullptr;
        script_vars_size = 0;
        script_pos = nullptr;
        reset();
        BaseFixture::TearDown();
    }
    static void reset() {
        leave_flag = 0;
        block_break = 0;
        scr_first_loop_depth = 0;
        scr_first_loop_exit = -1;
        loop_depth = &scr_first_loop_depth;
        loop_exit = &scr_first_loop_exit;
        draw_origin_x = draw_origin_y = 0;
        scr_nesting = 0;
        scr_steps = 0;
        scr_step_limit = 0;
        scr_flags = scr_spare = 0;
        memset(xop_sheet_fonts, 255, sizeof xop_sheet_fonts);
        xop_stack_pos = 0;
        expr_nesting = 0;
        scr_first_rect_count = 0;
        scr_rect_count = &scr_first_rect_count;
        call_depth = call_current = 0;
        next_script[0] = 0;
        install_code = 0;
    }
    // Assembles the script, writes GAME.TOT, loads it as the scene and
    // gives it a cleared variable block of the header's size.
    bool load(const std::string& src) {
        tot_free_scene();
        tools::TotFiles f;
        std::string error;
        if (!tools::assemble_tot(src, &f, &error)) {
            ADD_FAILURE() << error << "\n" << src;
            return false;
        }
        file("GAME.TOT", f.tot);
        tot_load_scene("game.tot");
        if (!script_base) return false;
        uint32_t vars = uint32_t(f.tot[44] | f.tot[45] << 8);
        if (script_vars) ram_free(script_vars);
        script_vars_size = 4 * vars;
        script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
        memset(script_vars, 0, script_vars_size);
        return true;
    }
    // From the main block, as a scene starts.
    static void run() {
        script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
        scr_exec_blocks();
    }
    static int32_t var(uint32_t n) { return int32_t(expr_var_get(4 * n, 4)); }
    static std::string head(const std::string& header = "vars=40 elem=2") {
        return "name GAME\nheader " + header + "\nmain start\n";
    }
    // Each case run from a fresh executor state; afterwards the position
    // is null and the level state is back at its start.
    template <size_t N>
    void check(const Case (&cases)[N], const std::string& header = "vars=40 elem=2") {
        for (const Case& c : cases) {
            reset();
            if (!load(head(header) + c.code)) continue;
            run();
            for (auto& v : c.vars) EXPECT_EQ(var(v.first), v.second) << c.label << ": variable " << v.first;
            EXPECT_EQ(leave_flag, c.leave) << c.label;
            EXPECT_EQ(script_pos, c.at_start ? script_base : nullptr) << c.label;
            EXPECT_EQ(scr_nesting, 0) << c.label;
            EXPECT_EQ(block_break, 0) << c.label;
            EXPECT_EQ(*loop_depth, 0) << c.label;
            EXPECT_EQ(*loop_exit, -1) << c.label;
        }
    }
    // The exit status of running the script, and SYSTEM.ERR afterwards.
    std::pair<int, std::string> fatal(const std::string& code, const std::string& header = "vars=40 elem=2") {
        std::error_code ec;
        std::filesystem::remove(root / "SYSTEM.ERR", ec);
        reset();
        if (!load(head(header) + code)) return {-3, ""};
        int st = exit_status([] { run(); });
        return {st, host("SYSTEM.ERR")};
    }
};

}  // namespace sptest
