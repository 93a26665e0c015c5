// The text areas as editors in the real window (Qt offscreen), driven as a user drives them:
// the caret's blink, presses of every kind, word and line selection, undo and redo, the
// context menu, the primary selection, typed characters and input methods.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPaintEvent>

#include "tests/support/window_fixture.h"

void PrintTo(const TTextPoint& place, std::ostream* out) { *out << "line " << place.line << " byte " << place.column; }

namespace {

// Collects the regions that a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

class MemoEdit : public Window {
protected:
    TMemo& score() const { return *form->MemoMusicXml; }
    QtMemoArea* area() const { return AreaOf(form->MemoMusicXml); }

    // The score area shown holding the lines, with the keyboard focus.
    void ShowScore(const std::vector<std::string>& lines) {
        score().SetVisible(true);
        for (const std::string& line : lines) score().Lines.Add(line);
        Application->ProcessMessages();
        ASSERT_NE(area(), nullptr);
        area()->setFocus();
        Application->ProcessMessages();
    }
};

// ---------------------------------------------------------------------------------------
// The caret

TEST_F(MemoEdit, TheCaretsBlinkRepaintsOnlyTheCaret) {
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    ShowScore(std::vector<std::string>(30, "a line of the score"));
    Click(area()->viewport(), QPoint(30, 30));
    const QRect caretRow(0, 0, area()->viewport()->width(), area()->viewport()->height());
    PaintRecorder recorder(area()->viewport());
    QElapsedTimer waited;
    waited.start();
    while (recorder.painted.size() < 4 && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::setCursorFlashTime(flashTime);
    ASSERT_GE(recorder.painted.size(), 4u);
    for (const QRect& rect : recorder.painted) {
        SCOPED_TRACE(rect.x());
        EXPECT_LE(rect.width(), 4);
        EXPECT_LE(rect.height(), area()->fontMetrics().lineSpacing());
        EXPECT_TRUE(rect.contains(QPoint(rect.x() + 1, 30)));
        EXPECT_TRUE(caretRow.contains(rect));
    }
}

}  // namespace
