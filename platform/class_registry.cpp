/*
 * Maps class names to factories that each make a new component for a given owner; names compare
 * without regard to ASCII case. CreateComponent looks a name up and calls its factory;
 * RegisterClass adds a name or replaces its factory.
 */
#include "platform/class_registry.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/component_reader.h"
#include "platform/controls.h"
#include "platform/menus.h"
#include "platform/strings.h"

namespace {

// A transparent comparator, so find can take a string_view without building a std::string. Bytes
// compare after LowerAscii, so "tmemo" and "TMemo" are one key.
struct TCaseless {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return std::ranges::lexicographical_compare(
            a, b, [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    }
};

using TRegistry = std::map<std::string, TComponentFactory, TCaseless>;

// Built on first use, with the platform's own classes in it, so that no registration has to
// run during static initialisation.
TRegistry& Registry() {
    // A function-local static is built once, on the first call, so every lookup sees the
    // platform's classes.
    static TRegistry registry = [] {
        TRegistry standard;
        auto add = [&standard]<class T>(const char* name) {
            standard.emplace(name, [](TComponent* owner) -> TComponent* { return new T(owner); });
        };
        add.operator()<TMemo>("TMemo");
        add.operator()<TButton>("TButton");
        add.operator()<TStatusBar>("TStatusBar");
        add.operator()<TMainMenu>("TMainMenu");
        add.operator()<TMenuItem>("TMenuItem");
        return standard;
    }();
    return registry;
}

}  // namespace

void RegisterClass(std::string className, TComponentFactory factory) {
    // For a name already known in any case, only the factory is replaced; the key keeps its first
    // spelling.
    Registry().insert_or_assign(std::move(className), std::move(factory));
}

TComponent* CreateComponent(std::string_view className, TComponent* owner) {
    const auto found = Registry().find(className);
    if (found == Registry().end()) throw EClassNotFound("Class " + std::string(className) + " not found");
    return found->second(owner);
}
