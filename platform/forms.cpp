/*
 * Windows built on TWinControl: a form reads its stored layout at creation, keeps its frame (outer
 * size minus client size) fixed as its size changes, and re-aligns its controls after every size
 * change. The widget set reports resizes, moves, closes and mouse presses through the Window
 * methods; OnResize always passes through Resize, which drops repeats.
 */
#include "platform/forms.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/checked.h"
#include "platform/component_reader.h"
#include "platform/component_stream.h"
#include "platform/resources.h"
#include "platform/strings.h"

bool RequireDerivedFormResource = false;

namespace {

// Maps each byte through UpperAscii, so class TMainForm is looked up as resource TMAINFORM.
std::string UpperCase(std::string text) {
    std::ranges::transform(text, text.begin(), UpperAscii);
    return text;
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // A window stays hidden until it is shown.
    visible_ = false;
}

TForm::~TForm() {
    // Clears the application's main-form pointer first, so MainForm() never returns a destroyed
    // form.
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
    DestroyComponents();
}

void TForm::Create(const TFormClassInfo& classInfo) {
    const std::string resourceName = UpperCase(classInfo.ClassName());
    if (const std::string_view* resource = FindResource(resourceName)) {
        TComponentReader reader(*this, classInfo);
        reader.ReadRoot(ReadComponentStream(*resource));
    } else if (RequireDerivedFormResource) {
        throw EResNotFound("Form resource " + classInfo.ClassName() + " not found (resource " + resourceName + ")");
    }
    // Checked after reading, because the layout is what may bind OnCreate.
    if (OnCreate) DispatchEvent([this] { OnCreate(this); });
}

void TForm::SetClientWidth(std::int32_t width) {
    // The frame is the outer width beyond the client width: outer 420 with client 400 gives 20,
    // and SetClientWidth(300) then makes the outer width 320.
    const std::int32_t frame = CheckedSub(width_, clientWidth_);
    clientWidth_ = std::max(width, 0);
    width_ = CheckedAdd(clientWidth_, frame);
    AlignControls();
}

void TForm::SetClientHeight(std::int32_t height) {
    const std::int32_t frame = CheckedSub(height_, clientHeight_);
    clientHeight_ = std::max(height, 0);
    height_ = CheckedAdd(clientHeight_, frame);
    AlignControls();
}

void TForm::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // The frame (and menu bar) keeps its size: the client area takes the change.
    const std::int32_t frameWidth = CheckedSub(width_, clientWidth_);
    const std::int32_t frameHeight = CheckedSub(height_, clientHeight_);
    left_ = left;
    top_ = top;
    // The outer size never drops below the frame, so the client size stays at least 0: with frame
    // 20, a width of 10 becomes 20 with client 0.
    width_ = std::max(width, frameWidth);
    height_ = std::max(height, frameHeight);
    clientWidth_ = width_ - frameWidth;
    clientHeight_ = height_ - frameHeight;
    AlignControls();
}

void TForm::Show() {
    visible_ = true;
    HandleNeeded();
    if (WidgetSet) WidgetSet->UpdateViews();
    // Resize is dispatched after the widgets are updated; resizedAt_ starts empty, so the first
    // showing runs OnResize.
    DispatchEvent([this] { Resize(); });
}

void TForm::SetVisible(bool visible) {
    // A window that its layout marks visible is shown once it is whole, by whoever shows it.
    if (visible && !Loading())
        Show();
    else
        visible_ = visible;
}

void TForm::WindowResized(std::int32_t width, std::int32_t height, std::int32_t clientWidth,
                          std::int32_t clientHeight) {
    // Sizes come from the window as they are, clamped at 0; the frame is whatever they now imply,
    // not the previous one.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    clientWidth_ = std::max(clientWidth, 0);
    clientHeight_ = std::max(clientHeight, 0);
    AlignControls();
    Resize();
}

void TForm::WindowMoved(std::int32_t left, std::int32_t top) {
    // Only records the position: no alignment and no event.
    left_ = left;
    top_ = top;
}

void TForm::WindowClosed() {
    // A window other than the main one is only marked hidden.
    visible_ = false;
    if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TForm::Resize() {
    // Nothing is recorded while loading or not showing, so the first call once shown always runs
    // OnResize, even if sizes match those read from the layout.
    if (Loading() || !Showing()) return;
    const TSizes sizes{width_, height_, clientWidth_, clientHeight_};
    if (resizedAt_ == sizes) return;
    resizedAt_ = sizes;
    if (OnResize) OnResize(this);
}

void TForm::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    const std::string& name = property.name;
    if (SameText(name, "Caption"))
        SetCaption(reader.String(property));
    else if (SameText(name, "ClientWidth"))
        SetClientWidth(reader.Integer(property));
    else if (SameText(name, "ClientHeight"))
        SetClientHeight(reader.Integer(property));
    else if (SameText(name, "Menu"))
        reader.Reference(property, [this, &reader, property](TComponent* component) {
            auto* menu = dynamic_cast<TMainMenu*>(component);
            // A null reference clears the menu; any other component must be a TMainMenu, else
            // InvalidValue reports it.
            if (component && !menu) reader.InvalidValue(property, component->Name + " is not a main menu");
            SetMenu(menu);
        });
    else if (SameText(name, "LCLVersion"))
        designerVersion_ = reader.String(property);
    else if (SameText(name, "OnCreate"))
        OnCreate = reader.Method<TNotifyEvent>(property);
    else if (SameText(name, "OnResize"))
        OnResize = reader.Method<TNotifyEvent>(property);
    else if (SameText(name, "OnMouseDown"))
        OnMouseDown = reader.Method<TMouseEvent>(property);
    else if (SameText(name, "OnDragDrop"))
        OnDragDrop = reader.Method<TDragDropEvent>(property);
    else if (SameText(name, "OnDragOver"))
        OnDragOver = reader.Method<TDragOverEvent>(property);
    else
        TWinControl::ReadProperty(reader, property);
}

std::unique_ptr<TWidgetView> TForm::CreateView(TWidgetSet& widgetSet) { return widgetSet.CreateFormView(*this); }
