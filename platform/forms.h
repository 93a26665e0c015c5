#pragma once
// Windows. A form class is made from its stored layout: the layout is found as a resource
// under the class name in capitals, and read into the form when the form is created.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/form_class.h"
#include "platform/menus.h"

// While true, creating a form whose class has no stored layout fails with EResNotFound
// naming the class; while false, such a form is created empty. False at the start.
extern bool RequireDerivedFormResource;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner = nullptr);
    // Frees the components while the form is still whole, since its controls leave it.
    ~TForm() override;

    // Reads the class's stored layout into this form, then runs OnCreate: the work of
    // Application.CreateForm once it has made the object.
    void Create(const TFormClassInfo& classInfo);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu) { menu_ = menu; }

    // Width and Height are the window's outer size, the client size what its controls get.
    std::int32_t ClientWidth() const override { return clientWidth_; }
    std::int32_t ClientHeight() const override { return clientHeight_; }
    void SetClientWidth(std::int32_t width);
    void SetClientHeight(std::int32_t height);
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

    // Shows the window, giving it and its visible controls their native widgets; the first
    // showing runs OnResize.
    void Show();
    void SetVisible(bool visible) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;

    // The widget set reports what happened to the window through these.
    void WindowResized(std::int32_t width, std::int32_t height, std::int32_t clientWidth, std::int32_t clientHeight);
    void WindowMoved(std::int32_t left, std::int32_t top);
    // The user closed the window: closing the application's main window ends the loop.
    void WindowClosed();
    // A mouse button pressed on the window's own client surface, outside its controls.
    void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;

protected:
    std::unique_ptr<TWidgetView> CreateView(TWidgetSet& widgetSet) override;

private:
    // Runs OnResize when the outer or client size differs from the previous call's, or on
    // the first call; never while the layout is read or before the window is shown.
    void Resize();

    struct TSizes {
        std::int32_t width, height, clientWidth, clientHeight;
        bool operator==(const TSizes&) const = default;
    };

    std::string caption_;
    TMainMenu* menu_ = nullptr;
    std::int32_t clientWidth_ = 0;
    std::int32_t clientHeight_ = 0;
    std::string designerVersion_;  // the layout designer's version: no effect while running
    std::optional<TSizes> resizedAt_;
};
