#pragma once
// The controls of the widget set, as state that works with no display: a widget set
// (platform/qt) gives a control its native widget when the control gets a handle and
// keeps the widget in step with this state.

#include <string>

#include "platform/strings.h"

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return owner_; }

private:
    TComponent* owner_;
};

class TControl : public TComponent {
public:
    using TComponent::TComponent;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible) { visible_ = visible; }

private:
    bool visible_ = true;
};

// A multi-line text area.
class TMemo : public TControl {
public:
    using TControl::TControl;

    TStrings Lines;

    // Empties the whole text.
    virtual void Clear() { Lines.Clear(); }
};

// The status bar; only its single text is used.
class TStatusBar : public TControl {
public:
    using TControl::TControl;

    const std::string& SimpleText() const { return simpleText_; }
    virtual void SetSimpleText(const std::string& text) { simpleText_ = text; }

private:
    std::string simpleText_;
};
