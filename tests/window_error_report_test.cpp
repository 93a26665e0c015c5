// The standard error report for every error that escapes the program's event functions:
// the text it shows for each kind of error, errors raised in Qt's events outside the
// handlers and in the views catching up, the reserve that lets the report show when memory
// is gone, and an allocation that fails inside a click of the real window.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/qt/qt_widgetset.h"
#include "tests/support/test_support.h"
#include "tests/support/widgetset_environment.h"

namespace {

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        Application->OnException = [this](TObject*, const Exception& e) {
            messages.push_back(e.Message());
            types.push_back(&typeid(e));
        };
    }
    void TearDown() override { Application->OnException = nullptr; }

    std::vector<std::string> messages;
    std::vector<const std::type_info*> types;
};

// ---------------------------------------------------------------------------------------
// The text of the report

struct ErrorCase {
    const char* name;
    std::function<void()> raise;
    std::string message;
    const std::type_info* reportedAs;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorReportText : public ErrorReport, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReportText, EachKindOfErrorIsReportedWithItsText) {
    Application->HandleException(nullptr, [] {
        try {
            GetParam().raise();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], GetParam().message);
    EXPECT_EQ(*types[0], *GetParam().reportedAs);
    EXPECT_TRUE(Application->HoldsReportReserve());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorReportText,
    ::testing::Values(
        ErrorCase{"AllocationFailed", [] { throw std::bad_alloc(); }, "Out of memory", &typeid(EOutOfMemory)},
        ErrorCase{"ArrayTooLong", [] { throw std::bad_array_new_length(); }, "Out of memory", &typeid(EOutOfMemory)},
        ErrorCase{"StandardError", [] { throw std::out_of_range("index 7 past 3"); }, "index 7 past 3",
                  &typeid(Exception)},
        ErrorCase{"PlatformErrorKeepsItsClass", [] { throw ERangeError(); }, "Range check error", &typeid(ERangeError)},
        ErrorCase{"NoStandardError", [] { throw 42; }, kUnknownError, &typeid(Exception)}),
    [](const auto& info) { return std::string(info.param.name); });

// Presses one of the standard error report's buttons once the box is up, and notes what it
// showed and whether the reserve was free for it meanwhile.
struct TReportSeen {
    QString text;
    QStringList buttons;
    bool reserveHeld = true;
};

void AnswerErrorReport(const char* choice, TReportSeen* seen) {
    QTimer::singleShot(0, [choice, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen->text = box->text();
        seen->reserveHeld = Application->HoldsReportReserve();
        for (QAbstractButton* button : box->buttons()) seen->buttons.push_back(button->text());
        for (QAbstractButton* button : box->buttons())
            if (button->text() == choice) button->click();
    });
}

TEST_F(ErrorReport, TheBoxShowsOutOfMemoryOnTheReserveAndTakesItBackAfter) {
    Application->OnException = nullptr;
    ASSERT_TRUE(Application->HoldsReportReserve());
    TReportSeen seen;
    AnswerErrorReport(ErrorReportGoOn, &seen);
    Application->HandleException(nullptr, std::make_exception_ptr(std::bad_alloc()));
    EXPECT_EQ(seen.text.toStdString(), "Out of memory");
    seen.buttons.sort();
    EXPECT_EQ(seen.buttons, (QStringList{ErrorReportGoOn, ErrorReportEnd}));
    EXPECT_FALSE(seen.reserveHeld);
    EXPECT_TRUE(Application->HoldsReportReserve());
    EXPECT_FALSE(Application->Terminated());
}

// The threads of Qt's pools alive in this process, by the name Qt gives them.
int PooledThreadsAlive() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Thread (pooled)") ++count;
    }
    return count;
}

// Started while there is memory, so that no paint, the report's included, waits for a
// thread that cannot be started once memory is short.
TEST_F(ErrorReport, EveryPaintThreadIsStartedOnceAWindowHasPainted) {
    QWidget widget;
    widget.resize(50, 50);
    widget.show();
    QApplication::processEvents();
    widget.repaint();
    QApplication::processEvents();
    EXPECT_GE(PooledThreadsAlive(), QThreadPool::globalInstance()->maxThreadCount());
}

// ---------------------------------------------------------------------------------------
// Errors from Qt's events, outside the handlers

class ThrowingWidget : public QWidget {
public:
    std::function<void()> raise;

protected:
    void paintEvent(QPaintEvent*) override { raise(); }
    void resizeEvent(QResizeEvent*) override {
        if (isVisible()) raise();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) raise();
        return QWidget::event(event);
    }
};

struct QtEventCase {
    const char* name;
    std::function<void(ThrowingWidget&)> deliver;
};

void PrintTo(const QtEventCase& c, std::ostream* out) { *out << c.name; }

class QtEventErrors : public ErrorReport, public ::testing::WithParamInterface<QtEventCase> {};

TEST_P(QtEventErrors, AnErrorInAQtEventReachesTheReportAndTheLoopGoesOn) {
    ThrowingWidget widget;
    widget.raise = [] {};
    widget.resize(50, 50);
    widget.show();
    QApplication::processEvents();
    widget.raise = [] { throw std::bad_alloc(); };
    GetParam().deliver(widget);
    widget.raise = [] {};
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Out of memory");

    // The loop still delivers events.
    bool posted = false;
    widget.raise = [&posted] { posted = true; };
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QApplication::processEvents();
    EXPECT_TRUE(posted);
}

INSTANTIATE_TEST_SUITE_P(
    Events, QtEventErrors,
    ::testing::Values(QtEventCase{"Paint", [](ThrowingWidget& w) { w.repaint(); }},
                      QtEventCase{"Resize", [](ThrowingWidget& w) { w.resize(80, 60); }},
                      QtEventCase{"Posted",
                                  [](ThrowingWidget& w) {
                                      QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
                                      QApplication::processEvents();
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A view that fails to catch up while failing is set.
class FailingView : public TWidgetView {
public:
    void Update() override {
        ++updates;
        if (failing) throw std::runtime_error("view failed");
    }
    bool failing = true;
    int updates = 0;
};

// Lets the event loop go idle several times.
void IdleAWhile() {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(2);
    QTimer::singleShot(40, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(ErrorReport, AViewThatFailsToCatchUpIsReportedOncePerHandlerNotAtEveryIdleMoment) {
    auto& widgetSet = static_cast<QtWidgetSet&>(*WidgetSet);
    FailingView view;
    widgetSet.Register(&view);
    IdleAWhile();
    EXPECT_EQ(messages, std::vector<std::string>{"view failed"});
    const int updatesWhileFailed = view.updates;
    IdleAWhile();
    EXPECT_EQ(view.updates, updatesWhileFailed);

    // A handler's own batch tries again, and reports what fails there.
    DispatchEvent([] {});
    EXPECT_EQ(messages.size(), 2u);
    view.failing = false;
    DispatchEvent([] {});
    EXPECT_EQ(messages.size(), 2u);
    const int updatesAfterHandler = view.updates;
    IdleAWhile();
    EXPECT_GT(view.updates, updatesAfterHandler);
    widgetSet.Unregister(&view);
}

TEST_F(ErrorReport, AnErrorWhileTheReportIsUpEndsTheProgramRatherThanReportingAgain) {
    // Run apart, in a fresh run of this program: the end is for good.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application->OnException = nullptr;
            ThrowingWidget widget;
            widget.raise = [] { throw std::logic_error("raised while reporting"); };
            QTimer::singleShot(0, [&widget] { QCoreApplication::postEvent(&widget, new QEvent(QEvent::User)); });
            Application->HandleException(nullptr, std::make_exception_ptr(std::bad_alloc()));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "raised while reporting");
}

// ---------------------------------------------------------------------------------------
// Memory running out inside a click of the real window, in a process of its own

// 97 notes, one per pitch from C0 to B#7, all held from beat 1 for 10,000 one-beat bars:
// some fifteen million score lines, far more than the process is given.
std::string HeldNotesPaste() {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string text;
    for (int i = 0; i < 97; ++i) {
        const std::string pitch = i == 96 ? "B#7" : names[i % 12] + std::to_string(i / 12);
        text += "1 1 1 0 Note 1 " + pitch + " 80 10000 0 0 0\n";
    }
    return text;
}

const std::string ThreeNotes =
    "1 1 1 1 Note 1 C3 80 0 1 0 0\n"
    "1 2 1 1 Note 1 E3 80 0 0 2 0\n"
    "1 4 3 121 Note 1 G3 80 0 0 1 60\n";

// What window_once printed of its own, without what Qt said on the side.
std::vector<std::string> Printed(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = output.substr(at, end - at);
        for (const char* prefix : {"status ", "report ", "terminated"})
            if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
}

struct OutOfMemoryCase {
    const char* name;
    // What the window is given beyond what it took to show itself; 0: nothing is left.
    int megabytes;
    // The status after the click that runs out: what it had done by then.
    const char* status;
    // Whether that click had saved its paste, so that the next one saves under the next name.
    bool saved;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* out) { *out << c.name; }

class WindowOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(WindowOutOfMemory, TheReportShowsAndAfterContinueTheNextClickWorks) {
    TempHome home;
    TempDir pastes;
    const std::string large = HeldNotesPaste();
    WriteFileBytes(pastes.Path() + "/large", large);
    WriteFileBytes(pastes.Path() + "/small", ThreeNotes);
    const CommandResult run =
        RunCommand("QT_QPA_PLATFORM=offscreen " STAFFWRIGHT_WINDOW_ONCE " " + std::to_string(GetParam().megabytes) +
                   " " + pastes.Path() + "/large " + pastes.Path() + "/small");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Printed(run.output),
              (std::vector<std::string>{"status 3 notes were found", std::string("status ") + GetParam().status,
                                        "status 3 notes were found", "report Out of memory"}))
        << run.output;

    // A paste saved before memory ran out is still whole; the click after the report wrote
    // its MIDI file.
    const int next = GetParam().saved ? 3 : 2;
    if (GetParam().saved) {
        EXPECT_EQ(ReadFileBytes(home.OutputPath(2)), large);
    }
    std::set<std::string> notesOn;
    for (const std::string& row : MidiCsv(home.OutputPath(next)))
        if (row.find("Note_on_c") != std::string::npos) notesOn.insert(row);
    EXPECT_EQ(notesOn.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(home.OutputPath(next + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, WindowOutOfMemory,
    ::testing::Values(
        // A few hundred megabytes: the score outgrows them.
        OutOfMemoryCase{"TheScoreOutgrowsWhatIsLeft", 300, "97 notes were found", true},
        // Nothing left: the report has only its reserve to be shown on, and the click fails
        // before it saves anything.
        OutOfMemoryCase{"NothingIsLeftForTheReport", 0, "3 notes were found", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
