#pragma once
// Reads a stored layout into a form: creates its components in stored order, sets their
// properties, fills the form's component fields and binds events to its methods by name.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/component.h"
#include "platform/component_stream.h"
#include "platform/errors.h"
#include "platform/events.h"
#include "platform/form_class.h"

// A stored layout that cannot be read into its form.
class EReadError : public Exception {
public:
    explicit EReadError(const std::string& message) : Exception(message) {}
};

// A stored layout names a component class that the program does not know.
class EClassNotFound : public EReadError {
public:
    using EReadError::EReadError;
};

class TComponentReader {
public:
    TComponentReader(TComponent& root, const TFormClassInfo& classInfo) : root_(root), classInfo_(classInfo) {}

    // Reads the whole tree into the root: its own properties, then its components, each
    // owned by the root; then resolves references and tells every component it is loaded.
    void ReadRoot(const TStreamObject& object);

    // The value of a property as each kind; a value of another kind raises EReadError.
    std::int32_t Integer(const TStreamProperty& property) const;
    const std::string& String(const TStreamProperty& property) const;
    bool Boolean(const TStreamProperty& property) const;
    const std::string& Identifier(const TStreamProperty& property) const;
    std::vector<std::string> StringList(const TStreamProperty& property) const;

    // The root's method that the property names, as the event kind Event.
    template <class Event> Event Method(const TStreamProperty& property) const {
        TBoundMethod method = FindMethod(property);
        if (Event* event = std::get_if<Event>(&method)) return std::move(*event);
        InvalidValue(property, "method " + Identifier(property) + " does not fit the event");
    }

    // A reference to another component of the root by name, resolved when every component
    // exists; resolve receives the component (nullptr for the value nil).
    void Reference(const TStreamProperty& property, std::function<void(TComponent*)> resolve);

    [[noreturn]] void UnknownProperty(const TStreamProperty& property) const;
    [[noreturn]] void InvalidValue(const TStreamProperty& property, const std::string& why) const;

private:
    void ReadObject(TComponent& component, const TStreamObject& object);
    TBoundMethod FindMethod(const TStreamProperty& property) const;
    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void Fail(const std::string& property, const std::string& what) const;

    TComponent& root_;
    const TFormClassInfo& classInfo_;
    std::vector<TComponent*> loaded_;
    TComponent* current_ = nullptr;  // for the messages
    struct TFixup {
        TComponent* component;
        std::string property;
        std::string target;
        std::function<void(TComponent*)> resolve;
    };
    std::vector<TFixup> fixups_;
};
