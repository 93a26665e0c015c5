#include "platform/resources.h"

#include <map>
#include <utility>

namespace {

// Filled by generated code during static initialisation, possibly before this file's own
// namespace-scope objects exist: a function-local static is built on first use.
std::map<std::string, std::string_view, std::less<>>& Registry() {
    static std::map<std::string, std::string_view, std::less<>> registry;
    return registry;
}

}  // namespace

void RegisterResource(std::string name, std::string_view bytes) {
    Registry().insert_or_assign(std::move(name), bytes);
}

const std::string_view* FindResource(const std::string& name) {
    const auto& registry = Registry();
    const auto found = registry.find(name);
    return found == registry.end() ? nullptr : &found->second;
}
