#pragma once
// The seam between the controls, which hold their own state and work with no display, and
// a widget set that gives them native widgets (platform/qt). The controls call it only
// through these operations; without a widget set no control ever gets a native widget.

#include <memory>
#include <string>
#include <string_view>

class TButton;
class TForm;
class TMemo;
class TStatusBar;

// A control's native widget, seen from the control. The widget is a view of the control's
// state: it catches up when the widget set brings its views up to date, in batches, and
// writes the user's own changes back to the control. Pastes go into the control's state,
// not through the widget.
class TWidgetView {
public:
    virtual ~TWidgetView() = default;
    // Brings the native widget in step with its control's state.
    virtual void Update() = 0;
};

class TWidgetSet {
public:
    virtual ~TWidgetSet() = default;

    virtual std::unique_ptr<TWidgetView> CreateFormView(TForm& form) = 0;
    virtual std::unique_ptr<TWidgetView> CreateMemoView(TMemo& memo) = 0;
    virtual std::unique_ptr<TWidgetView> CreateButtonView(TButton& button) = 0;
    virtual std::unique_ptr<TWidgetView> CreateStatusBarView(TStatusBar& statusBar) = 0;

    // Brings every view up to date with its control.
    virtual void UpdateViews() = 0;

    virtual void SetApplicationIcon(std::string_view iconFile) = 0;
    // Runs the event loop until AppTerminate.
    virtual void AppRun() = 0;
    virtual void AppTerminate() = 0;
    // Handles the events that are waiting, without waiting for more.
    virtual void AppProcessMessages() = 0;

    // The standard error report: shows the message; true when the user goes on, false when
    // the user ends the program.
    virtual bool ShowErrorReport(const std::string& message) = 0;

    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(std::string text) = 0;
};

// The widget set in use, or nullptr when there is none (the program has no display).
extern TWidgetSet* WidgetSet;
