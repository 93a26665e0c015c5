#pragma once
// One widget set for the whole test program, as the real program has one.

#include <memory>

#include <gtest/gtest.h>

#include "platform/qt/qt_widgetset.h"

class WidgetSetEnvironment : public ::testing::Environment {
public:
    void SetUp() override { widgetSet_ = std::make_unique<QtWidgetSet>(argc_, argv_); }
    void TearDown() override { widgetSet_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "staffwright";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QtWidgetSet> widgetSet_;
};

// Registers the environment once per test program that includes this header.
[[maybe_unused]] inline ::testing::Environment* const widgetSetEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetSetEnvironment);
