#pragma once
// The kinds of event a component offers, the values they pass, and the key codes.

#include <cstdint>
#include <functional>

class TObject;

// A set of held modifier keys and mouse buttons.
enum class TShiftStateElement : std::uint8_t { ssShift, ssAlt, ssCtrl, ssMeta, ssLeft, ssRight, ssMiddle };

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState& Include(TShiftStateElement element) {
        bits_ |= Bit(element);
        return *this;
    }
    constexpr bool Contains(TShiftStateElement element) const { return (bits_ & Bit(element)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    static constexpr std::uint8_t Bit(TShiftStateElement element) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(element));
    }
    std::uint8_t bits_ = 0;
};

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

enum class TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Key is the key code; a handler that sets it to 0 keeps the control from handling the key.
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                       std::int32_t X, std::int32_t Y)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y)>;
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, std::int32_t X, std::int32_t Y,
                                          TDragState State, bool& Accept)>;

// Key codes: the virtual-key numbering that the handlers compare against.
constexpr std::uint16_t VK_UNKNOWN = 0;
constexpr std::uint16_t VK_BACK = 8;  // the delete key that erases backwards
constexpr std::uint16_t VK_TAB = 9;
constexpr std::uint16_t VK_RETURN = 13;
constexpr std::uint16_t VK_SHIFT = 16;
constexpr std::uint16_t VK_CONTROL = 17;
constexpr std::uint16_t VK_MENU = 18;  // Alt
constexpr std::uint16_t VK_PAUSE = 19;
constexpr std::uint16_t VK_CAPITAL = 20;
constexpr std::uint16_t VK_ESCAPE = 27;
constexpr std::uint16_t VK_SPACE = 32;
constexpr std::uint16_t VK_PRIOR = 33;  // Page Up
constexpr std::uint16_t VK_NEXT = 34;   // Page Down
constexpr std::uint16_t VK_END = 35;
constexpr std::uint16_t VK_HOME = 36;
constexpr std::uint16_t VK_LEFT = 37;
constexpr std::uint16_t VK_UP = 38;
constexpr std::uint16_t VK_RIGHT = 39;
constexpr std::uint16_t VK_DOWN = 40;
constexpr std::uint16_t VK_INSERT = 45;
constexpr std::uint16_t VK_DELETE = 46;  // the forward-delete key
constexpr std::uint16_t VK_0 = 48;       // VK_0 to VK_9 are the digits' character codes
constexpr std::uint16_t VK_A = 65;       // VK_A to VK_Z are the capital letters' codes
constexpr std::uint16_t VK_LWIN = 91;
constexpr std::uint16_t VK_NUMPAD0 = 96;
constexpr std::uint16_t VK_MULTIPLY = 106;
constexpr std::uint16_t VK_ADD = 107;
constexpr std::uint16_t VK_SUBTRACT = 109;
constexpr std::uint16_t VK_DECIMAL = 110;
constexpr std::uint16_t VK_DIVIDE = 111;
constexpr std::uint16_t VK_F1 = 112;  // VK_F1 to VK_F24 follow one another
constexpr std::uint16_t VK_NUMLOCK = 144;
constexpr std::uint16_t VK_SCROLL = 145;
constexpr std::uint16_t VK_OEM_1 = 186;       // ;:
constexpr std::uint16_t VK_OEM_PLUS = 187;    // =+
constexpr std::uint16_t VK_OEM_COMMA = 188;   // ,<
constexpr std::uint16_t VK_OEM_MINUS = 189;   // -_
constexpr std::uint16_t VK_OEM_PERIOD = 190;  // .>
constexpr std::uint16_t VK_OEM_2 = 191;       // /?
constexpr std::uint16_t VK_OEM_3 = 192;       // `~
constexpr std::uint16_t VK_OEM_4 = 219;       // [{
constexpr std::uint16_t VK_OEM_5 = 220;       // \|
constexpr std::uint16_t VK_OEM_6 = 221;       // ]}
constexpr std::uint16_t VK_OEM_7 = 222;       // '"
