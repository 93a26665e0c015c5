#include "platform/application.h"

#include <iostream>
#include <new>

#include "platform/resources.h"
#include "platform/widgetset.h"

TApplication* Application = nullptr;

namespace {

// How deep event handlers are nested just now: the views catch up when the outermost ends.
int dispatchDepth = 0;

// Lends the report's reserve for the scope of one report and takes it back afterwards:
// the report's text, its box and the event loop it runs may need memory that is gone.
class TReserveLent {
public:
    TReserveLent(TApplication& application, std::unique_ptr<char[]>& reserve) : application_(application) {
        reserve.reset();
    }
    ~TReserveLent() { application_.HoldReportReserve(); }
    TReserveLent(const TReserveLent&) = delete;
    TReserveLent& operator=(const TReserveLent&) = delete;

private:
    TApplication& application_;
};

// Sets a flag for a scope.
class TFlagSet {
public:
    explicit TFlagSet(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagSet() { flag_ = false; }
    TFlagSet(const TFlagSet&) = delete;
    TFlagSet& operator=(const TFlagSet&) = delete;

private:
    bool& flag_;
};

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) { HoldReportReserve(); }

void TApplication::HoldReportReserve() noexcept {
    if (reportReserve_) return;
    // Held, not touched: an allocation fails when the address space (a limit on it) or the
    // commit (strict overcommit accounting) is refused, and both are taken when the reserve
    // is allocated and given back when it is freed, whether its pages were ever used or not.
    // Touching them would only make them resident; running short of that ends a process
    // through the kernel's out-of-memory killer, not through a failed allocation, so no
    // report could be shown for it anyway.
    reportReserve_.reset(new (std::nothrow) char[kReportReserveSize]);
}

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
    const TReserveLent lent(*this, reportReserve_);
    const auto report = [&](const Exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    };
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        report(e);
    } catch (const std::bad_alloc&) {
        report(EOutOfMemory());
    } catch (const std::exception& e) {
        report(Exception(e.what()));
    } catch (...) {
        report(Exception(kUnknownError));
    }
}

void TApplication::ShowException(const Exception& error) {
    const TReserveLent lent(*this, reportReserve_);
    bool goOn = false;
    {
        const TFlagSet showing(showingReport_);
        if (WidgetSet)
            goOn = WidgetSet->ShowErrorReport(error.Message());
        else
            std::cerr << error.Message() << '\n';
    }
    if (!goOn) Terminate();
}

void DispatchEvent(const std::function<void()>& handler, TObject* sender) {
    ++dispatchDepth;
    CatchAndReport(handler, sender);
    --dispatchDepth;
    if (dispatchDepth > 0) return;
    if (WidgetSet) CatchAndReport([] { WidgetSet->UpdateViews(); });
    // A report that found no room to take its reserve back tries again once a handler has
    // run, which may have freed memory.
    if (Application) Application->HoldReportReserve();
}

void ReportEscapedError(TObject* sender) noexcept {
    try {
        // With no application, or with the report already on the screen (an error raised
        // by what runs while it waits), the error cannot be shown; the event loop must
        // never see an exception, so the program ends here as a last resort. So it does
        // when the report itself fails.
        if (!Application || Application->ShowingErrorReport()) throw;
        Application->HandleException(sender, std::current_exception());
    } catch (...) {
        std::terminate();
    }
}
