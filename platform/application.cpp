#include "platform/application.h"

#include <iostream>

#include "platform/resources.h"
#include "platform/widgetset.h"

TApplication* Application = nullptr;

namespace {

// How deep event handlers are nested just now: the views catch up when the outermost ends.
int dispatchDepth = 0;

}  // namespace

void TApplication::Initialize() {
    if (!WidgetSet) return;
    if (const std::string_view* icon = FindResource("MAINICON")) WidgetSet->SetApplicationIcon(*icon);
}

void TApplication::Run() {
    if (!mainForm_ || terminated_) return;
    mainForm_->Show();
    if (WidgetSet && !terminated_) WidgetSet->AppRun();
}

void TApplication::Terminate() {
    terminated_ = true;
    if (WidgetSet) WidgetSet->AppTerminate();
}

void TApplication::ProcessMessages() {
    if (!WidgetSet) return;
    WidgetSet->UpdateViews();
    WidgetSet->AppProcessMessages();
    WidgetSet->UpdateViews();
}

void TApplication::HandleException(TObject* sender, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (const std::exception& e) {
        const Exception wrapped(e.what());
        if (OnException)
            OnException(sender, wrapped);
        else
            ShowException(wrapped);
    } catch (...) {
        const Exception wrapped("Unknown error");
        if (OnException)
            OnException(sender, wrapped);
        else
            ShowException(wrapped);
    }
}

void TApplication::ShowException(const Exception& error) {
    bool goOn = false;
    if (WidgetSet)
        goOn = WidgetSet->ShowErrorReport(error.Message());
    else
        std::cerr << error.Message() << '\n';
    if (!goOn) Terminate();
}

void DispatchEvent(const std::function<void()>& handler, TObject* sender) {
    ++dispatchDepth;
    try {
        handler();
    } catch (...) {
        // With no application to report it, or when the report itself fails (no memory
        // left for the box), the error cannot be shown; the event loop must never see an
        // exception, so the program ends here as a last resort.
        try {
            if (!Application) throw;
            Application->HandleException(sender, std::current_exception());
        } catch (...) {
            std::terminate();
        }
    }
    --dispatchDepth;
    if (dispatchDepth == 0 && WidgetSet) WidgetSet->UpdateViews();
}
