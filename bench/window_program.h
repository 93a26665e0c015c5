#pragma once
// The program as it runs, for the window benchmarks: the widget set, the window shown
// offscreen, and a Desktop in a HOME of its own.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPushButton>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/qt/qt_widgetset.h"

struct WindowProgram {
    WindowProgram() {
        std::string pattern = (std::filesystem::temp_directory_path() / "staffwright-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        home = pattern;
        std::filesystem::create_directory(home / "Desktop");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        widgetSet = std::make_unique<QtWidgetSet>(argc, argv);
        RequireDerivedFormResource = true;
        Application->CreateForm(FormStaffwright);
        FormStaffwright->Show();
        Application->ProcessMessages();
    }
    ~WindowProgram() {
        delete FormStaffwright;
        FormStaffwright = nullptr;
        widgetSet.reset();
        std::filesystem::remove_all(home);
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    QPushButton* Button() const { return qobject_cast<QPushButton*>(NativeWidget(*FormStaffwright->ButtonPaste)); }

    // A real click on the button, then the events it left (the paint).
    void ClickButton() const {
        Button()->click();
        QApplication::processEvents();
    }

    void ClearDesktop() const {
        for (const auto& entry : std::filesystem::directory_iterator(home / "Desktop"))
            std::filesystem::remove(entry.path());
    }

    int argc = 1;
    char name[32] = "staffwright_bench";
    char* argv[2] = {name, nullptr};
    std::filesystem::path home;
    std::unique_ptr<QtWidgetSet> widgetSet;
};
