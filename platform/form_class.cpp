/*
 * Looks up a form class's published fields and methods by name with SameText; entries are tried in
 * declaration order and the first match wins.
 */
#include "platform/form_class.h"

#include "platform/component_reader.h"

bool TFormClassInfo::AssignField(TComponent& root, std::string_view name, TComponent& component) const {
    for (const FieldEntry& field : fields_) {
        if (!SameText(field.name, name)) continue;
        // A matching name whose field rejects the component's class raises rather than trying
        // later entries.
        if (!field.assign(root, component))
            throw EReadError("Error reading " + root.Name + ": the field " + field.name + " of " + className_ +
                             " cannot hold the component " + component.Name);
        return true;
    }
    return false;
}

std::optional<TBoundMethod> TFormClassInfo::FindMethod(TComponent& root, std::string_view name) const {
    for (const MethodEntry& method : methods_)
        if (SameText(method.name, name)) return method.bind(root);
    return std::nullopt;
}
