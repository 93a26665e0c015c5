#include "platform/component_stream.h"

#include <gtest/gtest.h>

#include "platform/resources.h"

TEST(WindowLayoutResource, IsCompiledIn) {
    const std::string_view* stream = FindResource("TFORMSTAFFWRIGHT");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadComponentStream(*stream).name, "FormStaffwright");
}
