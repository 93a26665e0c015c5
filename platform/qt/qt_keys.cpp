/*
 * Translates Qt's key events, modifiers and mouse buttons into the key codes, shift states and
 * buttons that the form's handlers use, and runs those handlers for a key. VirtualKey tries keypad
 * codes first, then the ranges for letters, digits and function keys, then the fixed table.
 * SendKeyToHandlers builds on these: inside one dispatched event it opens a user edit on each text
 * area of the control's window, then calls KeyDown and then KeyPress. It reports whether the
 * widget should still handle the key.
 */
#include "platform/qt/qt_keys.h"

#include <deque>
#include <functional>

#include <QKeyEvent>

#include "platform/application.h"
#include "platform/controls.h"

namespace {

// Keys that keep one code whatever the modifiers; letters, digits and function keys are
// ranges and handled apart.
struct TKeyCode {
    int qtKey;
    std::uint16_t code;
};

// VirtualKey scans this table in order. A shifted symbol shares its key's code, so Qt::Key_Colon
// gives VK_OEM_1 and Qt::Key_Exclam gives VK_0 + 1, the code of the 1 key.
constexpr TKeyCode KeyCodes[] = {
    {Qt::Key_Backspace, VK_BACK},     {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},      {Qt::Key_Enter, VK_RETURN},      {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},    {Qt::Key_Alt, VK_MENU},          {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},   {Qt::Key_Escape, VK_ESCAPE},     {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},       {Qt::Key_PageDown, VK_NEXT},     {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},          {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},        {Qt::Key_Down, VK_DOWN},         {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},      {Qt::Key_Meta, VK_LWIN},         {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    // Punctuation, by the key that carries it on a US keyboard, shifted or not.
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},       {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},      {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},  {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},    {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},  {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    // The shifted digits of a US keyboard.
    {Qt::Key_Exclam, VK_0 + 1},       {Qt::Key_At, VK_0 + 2},          {Qt::Key_NumberSign, VK_0 + 3},
    {Qt::Key_Dollar, VK_0 + 4},       {Qt::Key_Percent, VK_0 + 5},     {Qt::Key_AsciiCircum, VK_0 + 6},
    {Qt::Key_Ampersand, VK_0 + 7},    {Qt::Key_Asterisk, VK_0 + 8},    {Qt::Key_ParenLeft, VK_0 + 9},
    {Qt::Key_ParenRight, VK_0},
};

// The keys of the numeric keypad have codes of their own.
std::uint16_t KeypadKey(int key) {
    // Keypad digits map by offset: Qt::Key_7 gives VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
    switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        // A keypad decimal key may type a comma or a period, and both give VK_DECIMAL.
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: return VK_UNKNOWN;
    }
}

TWinControl& WindowOf(TWinControl& control) {
    TWinControl* window = &control;
    while (window->Parent()) window = window->Parent();
    return *window;
}

void EachMemo(TWinControl& parent, const std::function<void(TMemo&)>& act) {
    for (std::int32_t i = 0; i < parent.ControlCount(); ++i) {
        TControl* control = parent.Controls(i);
        // A memo is passed to act and, if it is also a TWinControl, searched as a container too,
        // so nested controls at any depth are reached.
        if (auto* memo = dynamic_cast<TMemo*>(control)) act(*memo);
        if (auto* inner = dynamic_cast<TWinControl*>(control)) EachMemo(*inner, act);
    }
}

}  // namespace

std::uint16_t VirtualKey(const QKeyEvent& event) {
    const int key = event.key();
    // The keypad comes first because its digits and signs share Qt key values with the main
    // keyboard.
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        if (const std::uint16_t code = KeypadKey(key)) return code;
    }
    // The ranges map by offset, so Qt::Key_C gives VK_A + 2 and Qt::Key_F3 gives VK_F1 + 2.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint16_t>(VK_A + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(VK_0 + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (key - Qt::Key_F1));
    for (const TKeyCode& entry : KeyCodes)
        if (entry.qtKey == key) return entry.code;
    return VK_UNKNOWN;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers.testFlag(Qt::ShiftModifier)) shift.Include(TShiftStateElement::ssShift);
    if (modifiers.testFlag(Qt::ControlModifier)) shift.Include(TShiftStateElement::ssCtrl);
    if (modifiers.testFlag(Qt::AltModifier)) shift.Include(TShiftStateElement::ssAlt);
    if (modifiers.testFlag(Qt::MetaModifier)) shift.Include(TShiftStateElement::ssMeta);
    if (buttons.testFlag(Qt::LeftButton)) shift.Include(TShiftStateElement::ssLeft);
    if (buttons.testFlag(Qt::RightButton)) shift.Include(TShiftStateElement::ssRight);
    if (buttons.testFlag(Qt::MiddleButton)) shift.Include(TShiftStateElement::ssMiddle);
    return shift;
}

TMouseButton MouseButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton: return TMouseButton::mbRight;
        case Qt::MiddleButton: return TMouseButton::mbMiddle;
        case Qt::BackButton: return TMouseButton::mbExtra1;
        case Qt::ForwardButton: return TMouseButton::mbExtra2;
        // Any other button, including Qt::NoButton, is reported as the left one.
        default: return TMouseButton::mbLeft;
    }
}

bool SendKeyToHandlers(TWinControl& control, const QKeyEvent& event) {
    std::uint16_t key = VirtualKey(event);
    // A key without a code (a character of a keyboard layout) cannot be taken by setting it to 0.
    const bool coded = key != VK_UNKNOWN;
    const TShiftState shift = ShiftStateOf(event.modifiers());
    const QByteArray text = event.text().toUtf8();
    bool goOn = true;
    DispatchEvent([&] {
        // What the handlers paste into any text area of the window is the user's edit, to undo.
        std::deque<TMemo::TUserEdit> edits;
        EachMemo(WindowOf(control), [&](TMemo& memo) { edits.emplace_back(memo); });
        // A coded key goes on only if KeyDown says so. An uncoded key goes on whatever KeyDown
        // returns, since a handler has no code to clear.
        goOn = control.KeyDown(key, shift) || !coded;
        // Only a one-byte character from 1 to 126 reaches KeyPress. Return's carriage return does;
        // forward delete's 127 and multi-byte UTF-8 characters do not.
        if (goOn && text.size() == 1 && text[0] > 0 && text[0] < 127) {
            char character = text[0];
            control.KeyPress(character);
            // A handler that sets the character to 0 takes the key away from the widget.
            goOn = character != 0;
        }
    }, &control);
    return goOn;
}
