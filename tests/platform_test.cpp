#include <gtest/gtest.h>

#include "platform/checked.h"

TEST(Checked, AddOverflowRaises) { EXPECT_THROW(CheckedAdd<std::int32_t>(INT32_MAX, 1), EOverflow); }
