/*
 * Implements a tree of controls. A control keeps a parent link, bounds, visibility, alignment and
 * a native view that is created lazily. Containers keep their children, stack bottom-aligned ones
 * and pass key events to handlers. The memo, button and status bar read their stored properties
 * and make their views through the widget set. Property reading goes from the most derived class
 * up to TComponent, each level taking the names it knows. A view is created parent first, and only
 * for a control that is visible inside a parent that is showing.
 */
#include "platform/controls.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/checked.h"
#include "platform/clipboard.h"
#include "platform/component_reader.h"

namespace {

// Matches the identifier against the table with SameText; any other identifier fails the property
// through InvalidValue, which never returns.
template <class Enum, std::size_t N>
Enum EnumValue(TComponentReader& reader, const TStreamProperty& property,
               const std::array<std::pair<const char*, Enum>, N>& names) {
    const std::string& identifier = reader.Identifier(property);
    for (const auto& [name, value] : names)
        if (SameText(identifier, name)) return value;
    reader.InvalidValue(property, "unknown value " + identifier);
}

// Only alNone and alBottom are listed, so a stored alTop or alClient is reported as an unknown
// value.
constexpr std::array<std::pair<const char*, TAlign>, 2> AlignNames{{
    {"alNone", TAlign::alNone},
    {"alBottom", TAlign::alBottom},
}};

constexpr std::array<std::pair<const char*, TScrollStyle>, 7> ScrollStyleNames{{
    {"ssNone", TScrollStyle::ssNone},
    {"ssHorizontal", TScrollStyle::ssHorizontal},
    {"ssVertical", TScrollStyle::ssVertical},
    {"ssBoth", TScrollStyle::ssBoth},
    {"ssAutoHorizontal", TScrollStyle::ssAutoHorizontal},
    {"ssAutoVertical", TScrollStyle::ssAutoVertical},
    {"ssAutoBoth", TScrollStyle::ssAutoBoth},
}};

}  // namespace

// ---------------------------------------------------------------------------------------
// TControl

TControl::~TControl() {
    // The view is dropped first, while the parent still exists; SetParent then removes this
    // control from the parent's list.
    view_.reset();
    SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
    // Setting the same parent again is a no-op, so the control is never listed twice.
    if (parent == parent_) return;
    if (parent_) {
        std::erase(parent_->controls_, this);
        // The native widget lived inside the old parent's.
        view_.reset();
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        // An aligned control joining a parent makes the parent restack its controls at once.
        if (align_ != TAlign::alNone) parent_->AlignControls();
        // A view is made now only if the control is visible and the parent already shows;
        // otherwise it comes later through HandleCreated or SetVisible.
        if (visible_ && parent_->Showing()) HandleNeeded();
    }
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    // A negative size is stored as 0.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // The parent restacks after an aligned control moves. AlignControls calls SetBounds on its
    // children, which lands back here; the aligning_ flag stops that second pass.
    if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // Showing or hiding matters for alignment, because hidden bottom-aligned controls take no
    // room.
    if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
    if (visible_ && parent_ && parent_->Showing()) HandleNeeded();
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
}

void TControl::HandleNeeded() {
    if (view_) return;
    if (!WidgetSet) throw Exception("No widget set: " + Name + " cannot get a native widget");
    // The parent's view comes first, since the child's native widget is made inside it;
    // HandleCreated then runs with this control's view in place.
    if (parent_) parent_->HandleNeeded();
    view_ = CreateView(*WidgetSet);
    HandleCreated();
}

bool TControl::Showing() const {
    // True only when this control has a view, is visible, and every ancestor is showing too.
    return view_ && visible_ && (!parent_ || parent_->Showing());
}

void TControl::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    const std::string& name = property.name;
    // Names are compared with SameText. Anything not handled at this level passes to TComponent,
    // which may report it as unknown.
    if (SameText(name, "Left"))
        SetLeft(reader.Integer(property));
    else if (SameText(name, "Top"))
        SetTop(reader.Integer(property));
    else if (SameText(name, "Width"))
        SetWidth(reader.Integer(property));
    else if (SameText(name, "Height"))
        SetHeight(reader.Integer(property));
    else if (SameText(name, "Visible"))
        SetVisible(reader.Boolean(property));
    else if (SameText(name, "Align"))
        SetAlign(EnumValue(reader, property, AlignNames));
    else if (SameText(name, "TabOrder"))
        SetTabOrder(reader.Integer(property));
    else
        TComponent::ReadProperty(reader, property);
}

void TControl::SetParentComponent(TComponent* parent) {
    // A control can only be placed inside a TWinControl; any other parent, or none, aborts the
    // read with an EReadError naming the control.
    auto* container = dynamic_cast<TWinControl*>(parent);
    if (!container)
        throw EReadError("Error reading " + Name + ": a control can only be put into a control, not into " +
                         (parent ? parent->Name : "nothing"));
    SetParent(container);
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::~TWinControl() {
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

TControl* TWinControl::Controls(std::int32_t index) const {
    // The upper bound is computed in 64 bits, so with no controls it is -1 and every index is
    // rejected instead of wrapping.
    return controls_[static_cast<std::size_t>(CheckedIndex(index, 0, std::int64_t{ControlCount()} - 1))];
}

void TWinControl::AlignControls() {
    // Restacking moves children through SetBounds, which calls back into this method; the flag
    // ends that re-entry at once.
    if (aligning_) return;
    aligning_ = true;
    // Bottom-aligned controls stack upwards from the bottom edge, the first one lowest,
    // each across the whole client width.
    std::int32_t bottom = ClientHeight();
    // Example: client height 200 with visible bottom-aligned controls of heights 20 and 30, in
    // that order, puts the first at top 180 and the second at top 150, both at left 0 and full
    // client width.
    for (TControl* control : controls_) {
        if (control->Align() != TAlign::alBottom || !control->Visible()) continue;
        const std::int32_t height = control->Height();
        bottom = CheckedSub(bottom, height);
        control->SetBounds(0, bottom, ClientWidth(), height);
    }
    aligning_ = false;
}

bool TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    // A handler consumes the key by setting it to 0; the result says whether the key is still to
    // be handled.
    return key != 0;
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "OnKeyDown"))
        OnKeyDown = reader.Method<TKeyEvent>(property);
    else if (SameText(property.name, "OnKeyPress"))
        OnKeyPress = reader.Method<TKeyPressEvent>(property);
    else
        TControl::ReadProperty(reader, property);
}

void TWinControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Computed before the base call changes width_ and height_, and with the same clamping, so a
    // width of -5 on a control already 0 wide does not count as a resize.
    const bool resized = std::max(width, 0) != width_ || std::max(height, 0) != height_;
    TControl::SetBounds(left, top, width, height);
    // Children are restacked only when the size actually changes, not on a plain move.
    if (resized) AlignControls();
}

void TWinControl::HandleCreated() {
    // Only the controls that are visible get their widgets with the parent's; a hidden one
    // gets its own the first time it is shown.
    for (TControl* control : std::vector<TControl*>(controls_))
        if (control->Visible()) control->HandleNeeded();
}

// ---------------------------------------------------------------------------------------
// TMemo

void TMemo::Clear() {
    // Clearing the lines also clears the undo history, whose steps would no longer match the text.
    Lines.Clear();
    history_.Clear();
    Change();
}

void TMemo::PasteFromClipboard() {
    // Without a native view, pasting does nothing.
    if (!HandleAllocated()) return;
    // Only text is taken, whatever else the clipboard offers; no text inserts nothing.
    const std::string text = Clipboard().AsText();
    if (!text.empty()) SetSelText(text);
}

void TMemo::SetSelText(std::string_view text) {
    const TTextPoint anchor = SelAnchor();
    const TTextPoint caret = SelCaret();
    // Empty text over an empty selection changes nothing, so no Change is fired.
    if (text.empty() && anchor == caret) return;
    TTextPoint after;
    // Inside a TUserEdit the change is recorded so it can be undone. Outside one the text is
    // replaced directly and the history is cleared, since its steps would no longer match.
    if (userEditActive_) {
        after = history_.Edit(anchor, caret, text, userEditKind_);
    } else {
        after = Lines.Replace(anchor, caret, text);
        history_.Clear();
    }
    // The selection collapses to the end of the inserted text.
    SetSelection(after, after);
    Change();
}

void TMemo::SetSelection(TTextPoint anchor, TTextPoint caret) {
    selAnchor_ = anchor;
    selCaret_ = caret;
    // The stamp records which version of the lines this selection belongs to.
    selStamp_ = Lines.ChangeStamp();
}

TMemo::TUserEdit::TUserEdit(TMemo& memo, TEditKind kind)
    : memo_(memo), previous_(memo.userEditKind_), previousActive_(memo.userEditActive_) {
    memo_.userEditActive_ = true;
    memo_.userEditKind_ = kind;
    memo_.history_.BeginAction();
}

TMemo::TUserEdit::~TUserEdit() {
    // Closes the history action that the constructor opened, so all edits made in the scope form
    // one action.
    memo_.history_.EndAction();
    memo_.userEditActive_ = previousActive_;
    memo_.userEditKind_ = previous_;
}

void TMemo::Undo() {
    // Nothing is done, and no Change fires, when there is nothing to undo; Redo below behaves the
    // same way.
    if (!CanUndo()) return;
    const TTextPoint after = history_.Undo();
    SetSelection(after, after);
    Change();
}

void TMemo::Redo() {
    if (!CanRedo()) return;
    const TTextPoint after = history_.Redo();
    SetSelection(after, after);
    Change();
}

void TMemo::Change() {
    if (OnChange) OnChange(this);
}

void TMemo::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "Lines.Strings")) {
        // Stored lines replace any existing ones rather than being added to them.
        Lines.Clear();
        for (std::string& line : reader.StringList(property)) Lines.Add(std::move(line));
    } else if (SameText(property.name, "ScrollBars")) {
        SetScrollBars(EnumValue(reader, property, ScrollStyleNames));
    } else if (SameText(property.name, "WordWrap")) {
        SetWordWrap(reader.Boolean(property));
    } else if (SameText(property.name, "OnChange")) {
        OnChange = reader.Method<TNotifyEvent>(property);
    } else {
        TWinControl::ReadProperty(reader, property);
    }
}

std::unique_ptr<TWidgetView> TMemo::CreateView(TWidgetSet& widgetSet) { return widgetSet.CreateMemoView(*this); }

// ---------------------------------------------------------------------------------------
// TButton

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TButton::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "Caption"))
        SetCaption(reader.String(property));
    else if (SameText(property.name, "OnClick"))
        OnClick = reader.Method<TNotifyEvent>(property);
    else
        TWinControl::ReadProperty(reader, property);
}

std::unique_ptr<TWidgetView> TButton::CreateView(TWidgetSet& widgetSet) { return widgetSet.CreateButtonView(*this); }

// ---------------------------------------------------------------------------------------
// TStatusBar

void TStatusBar::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "SimpleText")) {
        SetSimpleText(reader.String(property));
    } else if (SameText(property.name, "SimplePanel")) {
        // Only True is accepted, because this status bar shows its single text only.
        if (!reader.Boolean(property)) reader.InvalidValue(property, "this status bar shows its single text only");
    } else if (SameText(property.name, "Panels")) {
        // Accepted only as an empty collection; any panels, or a value of another kind, fail the
        // read.
        if (property.value.kind != TStreamValue::Kind::Collection || !property.value.items.empty())
            reader.InvalidValue(property, "this status bar has no panels");
    } else {
        TWinControl::ReadProperty(reader, property);
    }
}

// Each control class asks the widget set for its own kind of view.
std::unique_ptr<TWidgetView> TStatusBar::CreateView(TWidgetSet& widgetSet) {
    return widgetSet.CreateStatusBarView(*this);
}
