/*
 * Menu items form a tree of parent and child pointers that are kept in step from both sides: Add
 * detaches an item from its old parent first, Remove clears the parent, and the destructor unlinks
 * both ways. When a layout is read, each item takes its Caption and OnClick and is attached to the
 * main menu's root entry or to a parent item.
 */
#include "platform/menus.h"

#include <algorithm>

#include "platform/checked.h"
#include "platform/component_reader.h"

// Children lose their parent first, so their own destruction later does not call Remove on this
// item.
TMenuItem::~TMenuItem() {
    for (TMenuItem* item : items_) item->parent_ = nullptr;
    if (parent_) parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(std::int32_t index) const {
    return items_[static_cast<std::size_t>(CheckedIndex(index, 0, std::int64_t{Count()} - 1))];
}

void TMenuItem::Add(TMenuItem* item) {
    // Adding an item to its current parent moves it to the end, and no item is ever in two lists.
    if (item->parent_) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    std::erase(items_, item);
    item->parent_ = nullptr;
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

void TMenuItem::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "Caption"))
        SetCaption(reader.String(property));
    else if (SameText(property.name, "OnClick"))
        OnClick = reader.Method<TNotifyEvent>(property);
    else
        reader.UnknownProperty(property);
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* menu = dynamic_cast<TMainMenu*>(parent))
        menu->Items().Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent))
        item->Add(this);
    else
        throw EReadError("Error reading " + Name + ": a menu item can only be put into a menu, not into " +
                         (parent ? parent->Name : "nothing"));
}
