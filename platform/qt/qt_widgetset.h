#pragma once
// The widget set on Qt 6 Widgets. Making one starts the platform: Qt's application, the
// widget set and the application object Application; it ends them again when it goes.

#include <memory>
#include <string>
#include <vector>

#include "platform/widgetset.h"

class QApplication;
class QObject;
class QString;
class QWidget;
class TControl;
class TWinControl;

// What every Qt view offers besides keeping up with its control.
class QtView {
public:
    virtual ~QtView() = default;
    // The control's own widget.
    virtual QWidget* Widget() const = 0;
    // The widget that the controls inside this one are placed in.
    virtual QWidget* Container() const { return Widget(); }
};

class QtWidgetSet : public TWidgetSet {
public:
    // Starts Qt's application unless one exists already. The application started here
    // reports an error that escapes any of the program's event functions (painting and
    // resizing as well as the handlers) instead of letting it unwind through Qt.
    QtWidgetSet(int& argc, char** argv);
    ~QtWidgetSet() override;
    QtWidgetSet(const QtWidgetSet&) = delete;
    QtWidgetSet& operator=(const QtWidgetSet&) = delete;

    std::unique_ptr<TWidgetView> CreateFormView(TForm& form) override;
    std::unique_ptr<TWidgetView> CreateMemoView(TMemo& memo) override;
    std::unique_ptr<TWidgetView> CreateButtonView(TButton& button) override;
    std::unique_ptr<TWidgetView> CreateStatusBarView(TStatusBar& statusBar) override;

    // An error that escapes a view's update leaves the others as they are and goes on to
    // the caller.
    void UpdateViews() override;

    void SetApplicationIcon(std::string_view iconFile) override;
    void AppRun() override;
    void AppTerminate() override;
    void AppProcessMessages() override;
    bool ShowErrorReport(const std::string& message) override;
    // Our own text comes back as its bytes; another program's through Qt's conversion.
    std::string ClipboardText() override;
    void SetClipboardText(std::string text) override;

    // The views tell the widget set they exist, so that it can bring them up to date.
    void Register(TWidgetView* view);
    void Unregister(TWidgetView* view);

private:
    // Parent widget of a control's view: its parent control's container.
    static QWidget* ParentWidget(const TControl& control);
    // Chains the focusable widgets of the controls beside a newly added one by TabOrder.
    static void ArrangeTabOrder(const TControl& added, QWidget* addedWidget);
    // The views catching up whenever the event loop is about to wait.
    void UpdateViewsWhenIdle();

    std::unique_ptr<QApplication> ownApplication_;
    // Starts Qt's paint threads after the first paint; gone with the widget set, before the
    // application.
    std::unique_ptr<QObject> firstPaintWatch_;
    std::vector<TWidgetView*> views_;
    bool updating_ = false;
    bool updateAgain_ = false;
    // The last update failed: the idle updates wait for the next one made after a handler.
    bool updateFailed_ = false;
};

// The control's native widget, or nullptr while it has none.
QWidget* NativeWidget(const TControl& control);

// The text in UTF-8, byte for byte as QString::toStdString gives it, but converted a part
// at a time: a large paste is never held twice over in UTF-8.
std::string Utf8Of(const QString& text);

// The texts of the standard error report's two choices.
inline constexpr const char* ErrorReportGoOn = "Continue";
inline constexpr const char* ErrorReportEnd = "End Program";
