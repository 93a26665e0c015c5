/*
 * Turns a TStreamObject tree into live components under one root. ReadRoot checks the stored
 * class, then ReadObject walks the tree depth-first and hands each property to the component's own
 * ReadProperty, which calls back into the typed getters here. Children are created owned by the
 * root, assigned to the form's fields and given their parent. References to other components are
 * queued and resolved by name only once the whole tree exists; then every loaded component leaves
 * loading state and is told it is loaded. current_ tracks the component being read, so each error
 * message names it.
 */
#include "platform/component_reader.h"

#include <limits>

#include "platform/class_registry.h"

namespace {

// Gives each kind a phrase with its article, placed after "found" in mismatch messages; the final
// return covers a value outside the enumerators.
const char* KindName(TStreamValue::Kind kind) {
    switch (kind) {
        case TStreamValue::Kind::Integer: return "an integer";
        case TStreamValue::Kind::String: return "a string";
        case TStreamValue::Kind::Identifier: return "an identifier";
        case TStreamValue::Kind::Boolean: return "a Boolean";
        case TStreamValue::Kind::List: return "a list";
        case TStreamValue::Kind::Set: return "a set";
        case TStreamValue::Kind::Collection: return "a collection";
    }
    return "a value";
}

// Error messages show "(unnamed)" instead of an empty name.
std::string NameOf(const TComponent& component) { return component.Name.empty() ? "(unnamed)" : component.Name; }

}  // namespace

void TComponentReader::ReadRoot(const TStreamObject& object) {
    // Set before the class check so that a mismatch is reported against the root, under whatever
    // name it has now, rather than "the layout".
    current_ = &root_;
    if (!SameText(object.className, classInfo_.ClassName()))
        Fail("the stored layout is of class " + object.className + ", not " + classInfo_.ClassName());
    // Leftovers from an earlier read that threw are dropped, so each read starts with empty lists.
    loaded_.clear();
    fixups_.clear();
    root_.Name = object.name;
    root_.loading_ = true;
    // The root goes first in loaded_, so on success it is also the first to get Loaded.
    loaded_.push_back(&root_);
    try {
        ReadObject(root_, object);
        // Resolved only here, after every component exists, so a property may name a component
        // stored later in the layout: Menu = MainMenu1 read before MainMenu1 is created still
        // finds it.
        for (TFixup& fixup : fixups_) {
            current_ = fixup.component;
            TComponent* target = nullptr;
            // The identifier nil, compared with SameText, yields nullptr. Otherwise the root's own
            // name gives the root, and any other name is looked up among the components the root
            // owns.
            if (!SameText(fixup.target, "nil")) {
                target = SameText(fixup.target, root_.Name) ? &root_ : root_.FindComponent(fixup.target);
                if (!target) Fail(fixup.property, "no component named " + fixup.target);
            }
            fixup.resolve(target);
        }
    } catch (...) {
        // On failure loading_ is cleared but no Loaded is called, and the original exception is
        // rethrown.
        for (TComponent* component : loaded_) component->loading_ = false;
        throw;
    }
    fixups_.clear();
    // All flags are cleared before any Loaded runs, so each Loaded sees every other component out
    // of loading state. Loaded then runs in creation order, each parent before its children.
    for (TComponent* component : loaded_) component->loading_ = false;
    for (TComponent* component : loaded_) component->Loaded();
    loaded_.clear();
}

void TComponentReader::ReadObject(TComponent& component, const TStreamObject& object) {
    current_ = &component;
    for (const TStreamProperty& property : object.properties) {
        // Reference records current_ as the component whose property it fills, so current_ must
        // point at this component for each property.
        current_ = &component;
        component.ReadProperty(*this, property);
    }
    for (const TStreamObject& child : object.children) {
        // Restored after each earlier child, whose recursive read left current_ at its last
        // descendant, so errors about this child's name are reported against its parent.
        current_ = &component;
        if (child.name.empty()) Fail("a component of class " + child.className + " has no name");
        // Names must be unique across the whole tree, root included, because every component is
        // owned by the root and fixups look names up there.
        if (root_.FindComponent(child.name) || SameText(child.name, root_.Name))
            Fail("a component named " + child.name + " already exists");
        // Every component is owned by the root whatever its depth; the stored nesting decides only
        // its parent.
        TComponent* created = CreateComponent(child.className, &root_);
        created->Name = child.name;
        created->loading_ = true;
        loaded_.push_back(created);
        current_ = created;
        // A component with no field of its name is fine: the form class does not name it.
        classInfo_.AssignField(root_, child.name, *created);
        // The created class decides which parents it accepts and may throw. Its own properties are
        // read only after it has been placed.
        created->SetParentComponent(&component);
        ReadObject(*created, child);
    }
}

std::int32_t TComponentReader::Integer(const TStreamProperty& property) const {
    if (property.value.kind != TStreamValue::Kind::Integer)
        InvalidValue(property, std::string("expected an integer, found ") + KindName(property.value.kind));
    // The stream holds 64-bit integers; 3000000000, for example, is rejected here instead of being
    // wrapped by the cast.
    if (property.value.integer < std::numeric_limits<std::int32_t>::min() ||
        property.value.integer > std::numeric_limits<std::int32_t>::max())
        InvalidValue(property, "the value does not fit in 32 bits");
    return static_cast<std::int32_t>(property.value.integer);
}

const std::string& TComponentReader::String(const TStreamProperty& property) const {
    if (property.value.kind != TStreamValue::Kind::String)
        InvalidValue(property, std::string("expected a string, found ") + KindName(property.value.kind));
    return property.value.text;
}

bool TComponentReader::Boolean(const TStreamProperty& property) const {
    if (property.value.kind != TStreamValue::Kind::Boolean)
        InvalidValue(property, std::string("expected True or False, found ") + KindName(property.value.kind));
    return property.value.boolean;
}

const std::string& TComponentReader::Identifier(const TStreamProperty& property) const {
    if (property.value.kind != TStreamValue::Kind::Identifier)
        InvalidValue(property, std::string("expected an identifier, found ") + KindName(property.value.kind));
    return property.value.text;
}

std::vector<std::string> TComponentReader::StringList(const TStreamProperty& property) const {
    if (property.value.kind != TStreamValue::Kind::List)
        InvalidValue(property, std::string("expected a list of strings, found ") + KindName(property.value.kind));
    std::vector<std::string> strings;
    strings.reserve(property.value.items.size());
    // Every item must be a string; one integer among them fails the whole property.
    for (const TStreamValue& item : property.value.items) {
        if (item.kind != TStreamValue::Kind::String)
            InvalidValue(property, std::string("expected a list of strings, found ") + KindName(item.kind) + " in it");
        strings.push_back(item.text);
    }
    return strings;
}

TBoundMethod TComponentReader::FindMethod(const TStreamProperty& property) const {
    const std::string& name = Identifier(property);
    // Methods are always looked up on the root, whichever component's property names them.
    std::optional<TBoundMethod> method = classInfo_.FindMethod(root_, name);
    if (!method) InvalidValue(property, "no method named " + name + " in " + classInfo_.ClassName());
    return std::move(*method);
}

void TComponentReader::Reference(const TStreamProperty& property, std::function<void(TComponent*)> resolve) {
    // Identifier throws before anything is queued, so a value that is not an identifier never
    // reaches fixups_.
    fixups_.push_back({current_, property.name, Identifier(property), std::move(resolve)});
}

void TComponentReader::UnknownProperty(const TStreamProperty& property) const {
    Fail(property.name, "no such property");
}

void TComponentReader::InvalidValue(const TStreamProperty& property, const std::string& why) const {
    Fail(property.name, why);
}

void TComponentReader::Fail(const std::string& what) const {
    // Gives, for example, "Error reading Memo1: what"; the two-argument form adds ".Property"
    // after the name.
    throw EReadError("Error reading " + (current_ ? NameOf(*current_) : std::string("the layout")) + ": " + what);
}

void TComponentReader::Fail(const std::string& property, const std::string& what) const {
    throw EReadError("Error reading " + (current_ ? NameOf(*current_) : std::string("the layout")) + "." +
                     property + ": " + what);
}
