#pragma once
// The controls, as state that works with no display. A widget set (platform/qt) gives a
// control its native widget when the control gets a handle, and keeps the widget in step
// with this state in batches; a control never waits for its widget.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/events.h"
#include "platform/memo_history.h"
#include "platform/strings.h"
#include "platform/widgetset.h"

class TWinControl;

// Where the parent lays a control out by itself. Only the bottom edge is needed here.
enum class TAlign : std::uint8_t { alNone, alBottom };

enum class TScrollStyle : std::uint8_t {
    ssNone, ssHorizontal, ssVertical, ssBoth,                  // shown always
    ssAutoHorizontal, ssAutoVertical, ssAutoBoth,              // shown when needed
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner = nullptr) : TComponent(owner) {}
    // Frees the native widget and leaves the parent.
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // A width or height below 0 is taken as 0; a position may be negative.
    void SetLeft(std::int32_t left) { SetBounds(left, top_, width_, height_); }
    void SetTop(std::int32_t top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(std::int32_t width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(std::int32_t height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

    bool Visible() const { return visible_; }
    // Showing a control while its window is on screen gives it its native widget, if it
    // has none yet; hiding keeps the widget.
    virtual void SetVisible(bool visible);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    std::int32_t TabOrder() const { return tabOrder_; }
    void SetTabOrder(std::int32_t tabOrder) { tabOrder_ = tabOrder; }

    // Whether the native widget exists.
    bool HandleAllocated() const { return view_ != nullptr; }
    // Creates the native widget (and its parent's first) if it does not exist yet; raises
    // Exception when there is no widget set.
    void HandleNeeded();
    TWidgetView* View() const { return view_.get(); }

    // On screen: the native widget exists, and the control and all its parents are visible.
    bool Showing() const;

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;
    void SetParentComponent(TComponent* parent) override;

protected:
    virtual std::unique_ptr<TWidgetView> CreateView(TWidgetSet& widgetSet) = 0;
    // Called once the native widget exists.
    virtual void HandleCreated() {}

    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool visible_ = true;

private:
    TWinControl* parent_ = nullptr;
    TAlign align_ = TAlign::alNone;
    std::int32_t tabOrder_ = -1;
    std::unique_ptr<TWidgetView> view_;
};

// A control that holds other controls and takes the keyboard.
class TWinControl : public TControl {
public:
    using TControl::TControl;
    // The controls still inside lose their parent (and their native widgets, which lived
    // inside this one's).
    ~TWinControl() override;

    std::int32_t ControlCount() const { return static_cast<std::int32_t>(controls_.size()); }
    TControl* Controls(std::int32_t index) const;

    virtual std::int32_t ClientWidth() const { return Width(); }
    virtual std::int32_t ClientHeight() const { return Height(); }

    // Puts the aligned controls along their edges of the client area.
    void AlignControls();

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

    // The platform calls these for a key that reaches this control; they run the bound
    // handlers. KeyDown returns false when a handler set the key to 0 and so kept the
    // control from handling it.
    bool KeyDown(std::uint16_t& key, TShiftState shift);
    void KeyPress(char& key);

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

protected:
    void HandleCreated() override;

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    bool aligning_ = false;
};

// A multi-line text area.
class TMemo : public TWinControl {
public:
    using TWinControl::TWinControl;

    // The text; the source of truth, which the native widget shows.
    TStrings Lines;

    // Empties the whole text.
    virtual void Clear();

    // Inserts the system clipboard's text at the caret, in place of the selected text, when
    // the native widget exists; does nothing when it does not (the memo was never shown).
    void PasteFromClipboard();

    // Puts text in place of the selected text, or at the caret when none is selected, split
    // into lines at CR, LF and CR LF and otherwise kept byte for byte; the caret then stands
    // after it. Runs OnChange when the text changed.
    void SetSelText(std::string_view text);

    // The caret and the other end of the selection (the same place when nothing is selected).
    // They hold while Lines changes only through the memo; any other change puts both at the
    // start of the text.
    TTextPoint SelAnchor() const { return SelectionHolds() ? selAnchor_ : TTextPoint{}; }
    TTextPoint SelCaret() const { return SelectionHolds() ? selCaret_ : TTextPoint{}; }
    void SetSelection(TTextPoint anchor, TTextPoint caret);

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle scrollBars) { scrollBars_ = scrollBars; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap) { wordWrap_ = wordWrap; }

    TNotifyEvent OnChange;
    // Runs OnChange; called whenever the text changed through the memo itself (Clear, a
    // paste, the user's own editing).
    void Change();

    // What kind of edit the user makes: kTyping for a typed text and for what Backspace or
    // Delete takes, which join the step they continue (typing on where the typed text
    // ended, deleting on where the last deletion was; a line end is a step of its own);
    // kOther for the rest (cut, paste, drop), each a step of its own.
    using TEditKind = TMemoEditKind;

    // While one lives, each SetSelText on its memo is an edit of the user's, kept in the
    // undo history as the text it replaced and the text it put in. The edits made while the
    // outermost one lives are one undo step (a move by drag and drop: the text taken away
    // and put in elsewhere). Any other change of the text (Clear, Lines changed directly, a
    // SetSelText of the program's own) empties the history, so text the program puts in
    // costs the history nothing.
    class TUserEdit {
    public:
        explicit TUserEdit(TMemo& memo, TEditKind kind = TEditKind::kOther);
        ~TUserEdit();
        TUserEdit(const TUserEdit&) = delete;
        TUserEdit& operator=(const TUserEdit&) = delete;

    private:
        TMemo& memo_;
        TEditKind previous_;
        bool previousActive_;
    };

    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    // Put back the text before the last step (Undo), or do again the last step undone
    // (Redo), put the caret after the text put back with nothing selected, as Qt's editors
    // do, and run OnChange. Do nothing when there is no such step. They keep the history.
    void Undo();
    void Redo();

    // The bytes of text the undo history keeps.
    std::size_t UndoKeptBytes() const { return history_.KeptBytes(); }

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;

protected:
    std::unique_ptr<TWidgetView> CreateView(TWidgetSet& widgetSet) override;

private:
    bool SelectionHolds() const { return selStamp_ == Lines.ChangeStamp(); }

    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
    bool wordWrap_ = true;
    TTextPoint selAnchor_;
    TTextPoint selCaret_;
    std::uint64_t selStamp_ = 0;
    bool userEditActive_ = false;
    TEditKind userEditKind_ = TEditKind::kOther;
    TMemoHistory history_{Lines};
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }

    TNotifyEvent OnClick;
    // Runs OnClick, as a click of the user does.
    void Click();

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;

protected:
    std::unique_ptr<TWidgetView> CreateView(TWidgetSet& widgetSet) override;

private:
    std::string caption_;
};

// The status bar, along the bottom edge of its window; only its single text is used.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner = nullptr) : TWinControl(owner) { SetAlign(TAlign::alBottom); }

    const std::string& SimpleText() const { return simpleText_; }
    virtual void SetSimpleText(const std::string& text) { simpleText_ = text; }

    // Shows the single text (the only way this status bar shows anything).
    bool SimplePanel() const { return true; }

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;

protected:
    std::unique_ptr<TWidgetView> CreateView(TWidgetSet& widgetSet) override;

private:
    std::string simpleText_;
};
