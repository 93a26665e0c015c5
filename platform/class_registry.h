#pragma once
// The component classes that a stored layout can name, each with the way to make one.

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

#include "platform/component.h"

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Makes the class known under its name; a later registration of the same name replaces it.
void RegisterClass(std::string className, TComponentFactory factory);

template <class T>
    requires std::derived_from<T, TComponent>
void RegisterClass(std::string className) {
    RegisterClass(std::move(className), [](TComponent* owner) -> TComponent* { return new T(owner); });
}

// A new component of the named class, owned by owner; raises EClassNotFound when no class of
// that name is known. The platform's own controls and menus are always known.
TComponent* CreateComponent(std::string_view className, TComponent* owner);
