#pragma once
// The application object: creates the windows, runs the event loop, and reports the errors
// that escape event handlers.

#include <exception>
#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/errors.h"
#include "platform/forms.h"

class TApplication : public TComponent {
public:
    using TComponent::TComponent;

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
    void HandleException(TObject* sender, std::exception_ptr error);
    void ShowException(const Exception& error);

private:
    friend class TForm;  // a main window that goes away stops being the main window
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The one application object: made when the widget set starts, freed when it ends.
extern TApplication* Application;

// Runs an event handler as the event dispatch does: an error that escapes it goes to the
// application's error report, and once the outermost handler has returned the native
// widgets catch up with the controls' state in one batch.
void DispatchEvent(const std::function<void()>& handler, TObject* sender = nullptr);
