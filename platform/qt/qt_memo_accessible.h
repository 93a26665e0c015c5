#pragma once
// What assistive tools (a screen reader) see of a text area: an editable, multi-line text
// whose characters, caret and selection they read and set through Qt's text and
// editable-text interfaces, as they do with Qt's own text editors.
//
// Offsets count UTF-16 units of the text as the area shows it, a line break as one. The
// text is read from the memo's line list when asked for, never copied whole: a place is
// found through an index of the offsets where every so many lines start, built as far as
// a query needs it and kept while the lines stay as they are. An edit the area announces
// moves the index along instead of dropping it.

#include <cstdint>

#include <QString>

#include "platform/strings.h"

class QAccessibleEvent;
class QtMemoAccessible;
class QtMemoArea;

/// Lets Qt make the accessible interface of every text area; once is enough, later calls
/// do nothing.
void InstallMemoAccessibleFactory();

/// Sends the announcements of every area to a listener (for tests: Qt drops them while no
/// assistive tool listens), and announces whether or not one does; null ends it.
using TMemoAnnouncementSink = void (*)(QAccessibleEvent* event);
void ListenToMemoAnnouncements(TMemoAnnouncementSink listener);

/// Tells assistive tools that the caret or the selection of an area may have moved. Does
/// nothing while none listens, or while an edit of the area is being announced (its end
/// tells of the caret too), or when neither moved since last told.
void AnnounceMemoCaret(QtMemoArea& area);

/// An edit of an area's text by the user, announced to assistive tools: made before the
/// text between two places is replaced, it announces, when it ends, the text taken out
/// and the text put in (which ends at the caret), and then the caret. Does nothing while
/// none listens.
class QtMemoAccessibleEdit {
public:
    QtMemoAccessibleEdit(QtMemoArea& area, TTextPoint from, TTextPoint to);
    ~QtMemoAccessibleEdit();
    QtMemoAccessibleEdit(const QtMemoAccessibleEdit&) = delete;
    QtMemoAccessibleEdit& operator=(const QtMemoAccessibleEdit&) = delete;

private:
    friend class QtMemoAccessible;
    QtMemoArea& area_;
    // Null while none listens.
    QtMemoAccessible* accessible_ = nullptr;
    TTextPoint from_;
    TTextPoint to_;
    std::int64_t fromOffset_ = 0;
    std::int64_t removed_ = 0;
    // The text taken out, when it is small enough to be read out.
    QString removedText_;
    std::uint64_t stamp_ = 0;
};
