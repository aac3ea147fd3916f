// A fresh machine for each test, on the default profile unless the test
// boots another one; no watchdog, so a debugger may stop the test.
#pragma once
#include "pc/core/machine.h"

#include <gtest/gtest.h>

#include <string>

namespace pc_test {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { boot(pc::kDefaultProfile); }
    void TearDown() override { pc::shutdown(); }

    void boot(const char* profile) {
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
};

} // namespace pc_test
