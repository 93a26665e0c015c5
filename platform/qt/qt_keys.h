#pragma once
// Qt's keys, modifiers and mouse buttons in the terms the event handlers use.

#include <cstdint>

#include <Qt>

#include "platform/events.h"

class QKeyEvent;

// The key code of a key event (VK_DELETE for the forward-delete key); VK_UNKNOWN for a key
// that has none.
std::uint16_t VirtualKey(const QKeyEvent& event);

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

TMouseButton MouseButtonOf(Qt::MouseButton button);
