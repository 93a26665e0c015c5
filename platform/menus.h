#pragma once
// The window's menu: a main menu holding entries, each entry holding further entries.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/events.h"

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    ~TMenuItem() override;

    // An ampersand marks the letter that serves as the entry's mnemonic; it is not shown.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    TMenuItem* Items(std::int32_t index) const;
    void Add(TMenuItem* item);
    TMenuItem* Parent() const { return parent_; }

    TNotifyEvent OnClick;
    // Runs OnClick, as choosing the entry does.
    void Click();

    void ReadProperty(TComponentReader& reader, const TStreamProperty& property) override;
    void SetParentComponent(TComponent* parent) override;

private:
    void Remove(TMenuItem* item);

    std::string caption_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TMainMenu : public TComponent {
public:
    using TComponent::TComponent;

    // The entries shown in the menu bar, as the items of an invisible root entry.
    TMenuItem& Items() { return items_; }
    const TMenuItem& Items() const { return items_; }

private:
    TMenuItem items_;  // a member, not an owned component: it goes with the menu
};
