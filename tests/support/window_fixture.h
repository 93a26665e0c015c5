#pragma once
// The real window (Qt offscreen) for tests, and input to it as a user gives it: mouse
// presses, drags and keys fed through Qt's window system layer, as Qt Test does.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_memo_area.h"
#include "platform/qt/qt_widgetset.h"
#include "tests/support/test_support.h"
#include "tests/support/widgetset_environment.h"

// Qt's own entries for feeding input through the window system layer.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace window_input {

// Far enough apart that no two presses make a double click.
inline int eventTime = 0;

// One mouse event at a point of a widget, some milliseconds after the last.
inline void SendMouse(QWidget* widget, QPoint at, Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, int after = 1000) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, at);
    eventTime += after;
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), state, button, type, modifiers, eventTime);
}

}  // namespace window_input

// A press and release of a mouse button at a point of a widget.
inline void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->window()->windowHandle(), nullptr);
    window_input::SendMouse(widget, at, button, button, QEvent::MouseButtonPress, modifiers);
    window_input::SendMouse(widget, at, Qt::NoButton, button, QEvent::MouseButtonRelease, modifiers);
    Application->ProcessMessages();
}

inline void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

// Presses and releases of a mouse button in quick succession at a point of a widget: a
// double click for two, a triple click for three.
inline void Clicks(QWidget* widget, QPoint at, int count, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(widget, nullptr);
    using window_input::SendMouse;
    for (int click = 0; click < count; ++click) {
        SendMouse(widget, at, button, button, QEvent::MouseButtonPress, modifiers, click == 0 ? 1000 : 20);
        SendMouse(widget, at, Qt::NoButton, button, QEvent::MouseButtonRelease, modifiers, 20);
    }
    Application->ProcessMessages();
}

// The left button pressed at one point of a widget, moved to another in a few steps and
// released there.
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
    ASSERT_NE(widget, nullptr);
    using window_input::SendMouse;
    SendMouse(widget, from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step)
        SendMouse(widget, from + (to - from) * step / kSteps, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    SendMouse(widget, to, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    Application->ProcessMessages();
}

// A press and release of a key, delivered to whatever has the window's keyboard focus.
inline void PressKey(QWidget* top, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    qt_handleKeyEvent(top->windowHandle(), QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(top->windowHandle(), QEvent::KeyRelease, key, modifiers, text);
    Application->ProcessMessages();
}

// A key with its modifiers and the text it types.
struct TKeyStroke {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kControl = Qt::ControlModifier;

// Keys pressed one after the other.
inline void PressKeys(QWidget* top, const std::vector<TKeyStroke>& strokes) {
    for (const TKeyStroke& stroke : strokes) PressKey(top, stroke.key, stroke.text, stroke.modifiers);
}

// Typed text, a key per character (plain ASCII).
inline void Type(QWidget* top, const std::string& text) {
    for (char c : text) PressKey(top, c == '\n' ? int{Qt::Key_Return} : int{QChar(c).toUpper().unicode()}, QString(QChar(c)));
}

// The text area's own widget, or nullptr while it has none.
inline QtMemoArea* AreaOf(const TMemo* memo) { return dynamic_cast<QtMemoArea*>(NativeWidget(*memo)); }

inline QRect Bounds(const TControl* control) {
    return {control->Left(), control->Top(), control->Width(), control->Height()};
}

// The window, made as the program makes it, shown and active.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        Clipboard().SetAsText("");
        RequireDerivedFormResource = true;
        Application->OnException = [this](TObject*, const Exception& e) { errors.push_back(e.Message()); };
        Application->CreateForm(FormStaffwright);
        form = FormStaffwright;
        form->Show();
        top()->activateWindow();
        QApplication::setActiveWindow(top());
        Application->ProcessMessages();
    }
    void TearDown() override {
        delete FormStaffwright;
        FormStaffwright = nullptr;
        Application->OnException = nullptr;
        RequireDerivedFormResource = false;
    }

    QWidget* top() const { return NativeWidget(*form); }
    QWidget* client() const { return qobject_cast<QMainWindow*>(top())->centralWidget(); }
    QPushButton* button() const { return qobject_cast<QPushButton*>(NativeWidget(*form->ButtonPaste)); }

    void ClickButton(const std::string& clipboard) {
        Clipboard().SetAsText(clipboard);
        Click(button());
    }

    void ResizeClient(int width, int height) {
        auto* window = qobject_cast<QMainWindow*>(top());
        window->resize(width, height + window->menuBar()->height());
        Application->ProcessMessages();
        ASSERT_EQ(client()->size(), QSize(width, height));
    }

    // The score area shown holding the lines, with the keyboard focus.
    void ShowScore(const std::vector<std::string>& lines) {
        TMemo& score = *form->MemoMusicXml;
        score.SetVisible(true);
        for (const std::string& line : lines) score.Lines.Add(line);
        Application->ProcessMessages();
        QtMemoArea* area = AreaOf(&score);
        ASSERT_NE(area, nullptr);
        area->setFocus();
        Application->ProcessMessages();
    }

    TempHome home;
    TFormStaffwright* form = nullptr;
    std::vector<std::string> errors;
};
