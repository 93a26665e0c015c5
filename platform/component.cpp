/*
 * Keeps every component in its owner's list from construction to destruction, so freeing an owner
 * frees all it owns.
 */
#include "platform/component.h"

#include <algorithm>

#include "platform/component_reader.h"
#include "platform/component_stream.h"
#include "platform/checked.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) std::erase(owner_->components_, this);
}

void TComponent::DestroyComponents() {
    // The loop ends only because each destructor erases its component from this list; deleting the
    // back without that would repeat forever.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // The component leaves the list itself in its destructor.
        delete last;
    }
}

TComponent* TComponent::Components(std::int32_t index) const {
    // The bound is widened to 64 bits first, so an empty list gives a high of -1 and every index
    // raises ERangeError.
    return components_[static_cast<std::size_t>(CheckedIndex(index, 0, std::int64_t{ComponentCount()} - 1))];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // An empty name never matches, even a component whose Name is empty.
    if (name.empty()) return nullptr;
    for (TComponent* component : components_)
        if (SameText(component->Name, name)) return component;
    return nullptr;
}

void TComponent::ReadProperty(TComponentReader& reader, const TStreamProperty& property) {
    if (SameText(property.name, "Left"))
        designLeft_ = reader.Integer(property);
    else if (SameText(property.name, "Top"))
        designTop_ = reader.Integer(property);
    else
        reader.UnknownProperty(property);
}

void TComponent::SetParentComponent(TComponent* parent) {
    // A component that is no control or menu item sits directly in the form that owns it.
    if (parent != Owner())
        throw EReadError("Error reading " + Name + ": it cannot be put into " + (parent ? parent->Name : "nothing"));
}
