#pragma once
// The application object: creates the windows, runs the event loop, and reports the errors
// that escape event handlers.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/component.h"
#include "platform/errors.h"
#include "platform/forms.h"

class TApplication : public TComponent {
public:
    // Holds back the memory of the standard error report from the start.
    explicit TApplication(TComponent* owner = nullptr);

    // Prepares the application: takes the application icon from the resource MAINICON.
    void Initialize();

    // Makes a window of class Form and stores it in reference at once; reads the class's
    // stored layout into it and runs its OnCreate. The first window so made becomes the main
    // window. When the creation fails, reference is emptied again and the error goes on.
    template <class Form> void CreateForm(Form*& reference) {
        auto* form = new Form(this);
        reference = form;
        try {
            form->Create(Form::ClassInfo());
        } catch (...) {
            reference = nullptr;
            delete form;
            throw;
        }
        if (!mainForm_) mainForm_ = form;
    }

    // Shows the main window and dispatches events to the handlers until the main window is
    // closed or Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles the events that are waiting, without waiting for more.
    void ProcessMessages();

    TForm* MainForm() const { return mainForm_; }

    // Replaces the standard error report, which shows the error in a message box.
    std::function<void(TObject* Sender, const Exception& E)> OnException;

    // Reports an error that escaped an event handler: through OnException when it is set,
    // else through the standard error report, where the user can go on or end the program.
    // The report shows an Exception's Message(), "Out of memory" for std::bad_alloc, any
    // other std::exception's what(), and kUnknownError for anything else. While the error
    // is being reported the memory held back for the report is free for it to use.
    void HandleException(TObject* sender, std::exception_ptr error);
    void ShowException(const Exception& error);
    // True while the standard error report is on the screen.
    bool ShowingErrorReport() const { return showingReport_; }

    // The memory held back so that the standard error report can still be shown when the
    // rest is used up.
    static constexpr std::size_t kReportReserveSize = std::size_t{8} << 20;
    // Holds the reserve again unless it is held already; without room for it, goes on
    // without it and tries again next time.
    void HoldReportReserve() noexcept;
    bool HoldsReportReserve() const { return reportReserve_ != nullptr; }

private:
    friend class TForm;  // a main window that goes away stops being the main window
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showingReport_ = false;
    std::unique_ptr<char[]> reportReserve_;
};

// The one application object: made when the widget set starts, freed when it ends.
extern TApplication* Application;

// Runs an event handler as the event dispatch does: an error that escapes it goes to the
// application's error report, and once the outermost handler has returned the native
// widgets catch up with the controls' state in one batch.
void DispatchEvent(const std::function<void()>& handler, TObject* sender = nullptr);

// Reports the error being handled (call it inside a catch block) as one that escaped an
// event handler. The program ends (std::terminate) only when the error cannot be reported:
// there is no application, the standard error report is on the screen already, or the
// report fails itself.
void ReportEscapedError(TObject* sender = nullptr) noexcept;

// Runs code that the event loop calls outside DispatchEvent (painting, resizing, the views
// catching up): an error that escapes it is reported as a handler's is, so that it never
// unwinds through the event loop.
template <class Code> void CatchAndReport(Code&& code, TObject* sender = nullptr) noexcept {
    try {
        std::forward<Code>(code)();
    } catch (...) {
        ReportEscapedError(sender);
    }
}
