#pragma once
// Components: objects with a name and an owner that frees them. A form owns every component
// of its stored layout and frees them with itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"  // SameText: names compare without regard to ASCII case

class TComponentReader;
struct TStreamProperty;

// The root of every class whose objects can be the Sender or Source of an event.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    // Frees the owned components, the last one first, and leaves the owner's list.
    ~TComponent() override;

    std::string Name;

    TComponent* Owner() const { return owner_; }
    std::int32_t ComponentCount() const { return static_cast<std::int32_t>(components_.size()); }
    TComponent* Components(std::int32_t index) const;
    // The owned component of that name, or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    // True while a stored layout is being read into this component.
    bool Loading() const { return loading_; }

    // Reads one stored property; a class handles its own properties and hands the rest to
    // its base. TComponent takes the designer's position of a non-visual component (Left,
    // Top), which has no effect while the program runs, and refuses everything else.
    virtual void ReadProperty(TComponentReader& reader, const TStreamProperty& property);

    // Puts this component under the one whose stored object holds its own (a control into
    // its window, a menu item into its menu). By default a component can only stand
    // directly in its owner.
    virtual void SetParentComponent(TComponent* parent);

    // Called once the whole layout has been read and every reference resolved.
    virtual void Loaded() {}

protected:
    // Frees every owned component now, the last one first. A class whose owned components
    // still reach into it while they go (a window and its controls) calls this from its
    // own destructor, while it is still whole.
    void DestroyComponents();

private:
    friend class TComponentReader;

    TComponent* owner_;
    std::vector<TComponent*> components_;
    bool loading_ = false;
    std::int32_t designLeft_ = 0;
    std::int32_t designTop_ = 0;
};
