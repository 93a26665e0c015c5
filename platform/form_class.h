#pragma once
// What a stored layout may reach in a form class: its component fields and the methods that
// events can be bound to, both by name. A form class declares its table once; the layout
// reader fills the fields and binds the events of the one form it creates.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/component.h"
#include "platform/events.h"

// An event handler bound to one object, of any of the event kinds.
using TBoundMethod = std::variant<TNotifyEvent, TKeyEvent, TKeyPressEvent, TMouseEvent, TDragDropEvent, TDragOverEvent>;

class TFormClassInfo {
public:
    // className names the class as the stored layout names it; the layout's resource is
    // found under the same name in capitals.
    explicit TFormClassInfo(std::string className) : className_(std::move(className)) {}

    const std::string& ClassName() const { return className_; }

    template <class Form, class Field>
        requires std::derived_from<Field, TComponent>
    TFormClassInfo& Published(std::string name, Field* Form::*field) {
        fields_.push_back({std::move(name), [field](TComponent& root, TComponent& component) {
                               auto* typed = dynamic_cast<Field*>(&component);
                               if (!typed) return false;
                               FormOf<Form>(root).*field = typed;
                               return true;
                           }});
        return *this;
    }

    template <class Form> TFormClassInfo& Published(std::string name, void (Form::*method)(TObject*)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TNotifyEvent([form, method](TObject* sender) { (form->*method)(sender); });
        });
    }
    template <class Form>
    TFormClassInfo& Published(std::string name, void (Form::*method)(TObject*, std::uint16_t&, TShiftState)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TKeyEvent([form, method](TObject* sender, std::uint16_t& key, TShiftState shift) {
                (form->*method)(sender, key, shift);
            });
        });
    }
    template <class Form> TFormClassInfo& Published(std::string name, void (Form::*method)(TObject*, char&)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TKeyPressEvent([form, method](TObject* sender, char& key) { (form->*method)(sender, key); });
        });
    }
    template <class Form>
    TFormClassInfo& Published(std::string name, void (Form::*method)(TObject*, TMouseButton, TShiftState,
                                                                        std::int32_t, std::int32_t)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TMouseEvent([form, method](TObject* sender, TMouseButton button, TShiftState shift,
                                              std::int32_t x, std::int32_t y) {
                (form->*method)(sender, button, shift, x, y);
            });
        });
    }
    template <class Form>
    TFormClassInfo& Published(std::string name,
                              void (Form::*method)(TObject*, TObject*, std::int32_t, std::int32_t)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TDragDropEvent([form, method](TObject* sender, TObject* source, std::int32_t x, std::int32_t y) {
                (form->*method)(sender, source, x, y);
            });
        });
    }
    template <class Form>
    TFormClassInfo& Published(std::string name, void (Form::*method)(TObject*, TObject*, std::int32_t,
                                                                        std::int32_t, TDragState, bool&)) {
        return AddMethod<Form>(std::move(name), [method](Form* form) {
            return TDragOverEvent([form, method](TObject* sender, TObject* source, std::int32_t x,
                                                 std::int32_t y, TDragState state, bool& accept) {
                (form->*method)(sender, source, x, y, state, accept);
            });
        });
    }

    // Sets the field of that name in root to component. Returns false when the class has
    // no such field; raises EReadError when the component is not of the field's class.
    bool AssignField(TComponent& root, std::string_view name, TComponent& component) const;

    // The method of that name bound to root; empty when the class has none.
    std::optional<TBoundMethod> FindMethod(TComponent& root, std::string_view name) const;

private:
    struct FieldEntry {
        std::string name;
        std::function<bool(TComponent& root, TComponent& component)> assign;
    };
    struct MethodEntry {
        std::string name;
        std::function<TBoundMethod(TComponent& root)> bind;
    };

    template <class Form> static Form& FormOf(TComponent& root) {
        auto* form = dynamic_cast<Form*>(&root);
        if (!form) throw std::bad_cast();
        return *form;
    }

    template <class Form, class Bind> TFormClassInfo& AddMethod(std::string name, Bind bind) {
        methods_.push_back({std::move(name), [bind](TComponent& root) { return TBoundMethod(bind(&FormOf<Form>(root))); }});
        return *this;
    }

    std::string className_;
    std::vector<FieldEntry> fields_;
    std::vector<MethodEntry> methods_;
};
