#include "orv/engine3d/math3d.h"
#include <gtest/gtest.h>
TEST(Math3D, Placeholder) { EXPECT_EQ(r3d_cos(60), 8191); }
