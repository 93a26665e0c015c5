#pragma once
// A connection of the benchmark's own to the X display (Xvfb) for what it watches there:
// windows being mapped and who owns the clipboard. libxcb is loaded at run time, as Qt's
// platform plugin loads it, so the benchmarks link nothing more.

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

class XDisplay {
public:
    // Connects to $DISPLAY; Connected() tells whether that worked.
    XDisplay() {
        library_ = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library_ || !Load()) return;
        connection_ = connect_(nullptr, nullptr);
        if (has_error_(connection_)) return;
        root_ = roots_(get_setup_(connection_)).data->root;
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* reply =
            intern_atom_reply_(connection_, intern_atom_(connection_, 0, sizeof name - 1, name), nullptr);
        if (!reply) return;
        clipboard_ = reply->atom;
        std::free(reply);
        connected_ = true;
    }
    ~XDisplay() {
        if (connection_) disconnect_(connection_);
        if (library_) ::dlclose(library_);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Connected() const { return connected_; }

    // From now on, windows mapped on the screen are noted.
    void WatchMaps() {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        change_window_attributes_(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        flush_(connection_);
        Drain();
    }

    // Waits until a top-level window is mapped; false after the timeout.
    bool WaitForMap(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* event = poll_for_event_(connection_)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd descriptor{get_file_descriptor_(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    // Throws away the events noted so far.
    void Drain() {
        while (xcb_generic_event_t* event = poll_for_event_(connection_)) std::free(event);
    }

    // The window that owns the clipboard now, XCB_NONE for none.
    xcb_window_t ClipboardOwner() {
        xcb_get_selection_owner_reply_t* reply =
            get_selection_owner_reply_(connection_, get_selection_owner_(connection_, clipboard_), nullptr);
        if (!reply) return XCB_NONE;
        const xcb_window_t owner = reply->owner;
        std::free(reply);
        return owner;
    }

private:
    template <class Function> bool Find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(::dlsym(library_, name));
        return function != nullptr;
    }
    bool Load() {
        return Find(connect_, "xcb_connect") && Find(has_error_, "xcb_connection_has_error") &&
               Find(disconnect_, "xcb_disconnect") && Find(get_setup_, "xcb_get_setup") &&
               Find(roots_, "xcb_setup_roots_iterator") && Find(change_window_attributes_, "xcb_change_window_attributes") &&
               Find(flush_, "xcb_flush") && Find(poll_for_event_, "xcb_poll_for_event") &&
               Find(get_file_descriptor_, "xcb_get_file_descriptor") && Find(intern_atom_, "xcb_intern_atom") &&
               Find(intern_atom_reply_, "xcb_intern_atom_reply") && Find(get_selection_owner_, "xcb_get_selection_owner") &&
               Find(get_selection_owner_reply_, "xcb_get_selection_owner_reply");
    }

    void* library_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    bool connected_ = false;

    decltype(::xcb_connect)* connect_ = nullptr;
    decltype(::xcb_connection_has_error)* has_error_ = nullptr;
    decltype(::xcb_disconnect)* disconnect_ = nullptr;
    decltype(::xcb_get_setup)* get_setup_ = nullptr;
    decltype(::xcb_setup_roots_iterator)* roots_ = nullptr;
    decltype(::xcb_change_window_attributes)* change_window_attributes_ = nullptr;
    decltype(::xcb_flush)* flush_ = nullptr;
    decltype(::xcb_poll_for_event)* poll_for_event_ = nullptr;
    decltype(::xcb_get_file_descriptor)* get_file_descriptor_ = nullptr;
    decltype(::xcb_intern_atom)* intern_atom_ = nullptr;
    decltype(::xcb_intern_atom_reply)* intern_atom_reply_ = nullptr;
    decltype(::xcb_get_selection_owner)* get_selection_owner_ = nullptr;
    decltype(::xcb_get_selection_owner_reply)* get_selection_owner_reply_ = nullptr;
};
