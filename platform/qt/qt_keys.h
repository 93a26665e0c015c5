#pragma once
// Qt's keys, modifiers and mouse buttons in the terms the event handlers use.

#include <cstdint>

#include <Qt>

#include "platform/events.h"

class QKeyEvent;
class TWinControl;

// The key code of a key event (VK_DELETE for the forward-delete key); VK_UNKNOWN for a key
// that has none.
std::uint16_t VirtualKey(const QKeyEvent& event);

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

TMouseButton MouseButtonOf(Qt::MouseButton button);

/// Runs the control's key handlers for a key event through the event dispatch: OnKeyDown,
/// then OnKeyPress for a typed character of one byte (control characters such as Return
/// too, but not the forward delete). False when a handler took the key (set it to 0), and
/// the widget then leaves it alone; a key without a code goes on to the widget whatever
/// the handlers do. Whatever the handlers put into the window's text areas is an edit of
/// the user's, one undo step for each area.
bool SendKeyToHandlers(TWinControl& control, const QKeyEvent& event);
