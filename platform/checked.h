#pragma once
// Checked integer arithmetic. The program's arithmetic is meant to be checked: a result
// that does not fit raises EOverflow, a division by zero EDivByZero and an index out of
// its bounds ERangeError, instead of wrapping silently or being undefined.

#include <concepts>
#include <cstdint>
#include <utility>

#include "platform/errors.h"

template <std::signed_integral T>
constexpr T CheckedAdd(T a, T b) {
    T result;
    if (__builtin_add_overflow(a, b, &result)) throw EOverflow();
    return result;
}

template <std::signed_integral T>
constexpr T CheckedSub(T a, T b) {
    T result;
    if (__builtin_sub_overflow(a, b, &result)) throw EOverflow();
    return result;
}

template <std::signed_integral T>
constexpr T CheckedMul(T a, T b) {
    T result;
    if (__builtin_mul_overflow(a, b, &result)) throw EOverflow();
    return result;
}

// Division truncating toward zero.
template <std::signed_integral T>
constexpr T CheckedDiv(T a, T b) {
    if (b == 0) throw EDivByZero();
    if (b == -1) return CheckedSub(T{0}, a);
    return a / b;
}

// Remainder with the sign of the dividend.
template <std::signed_integral T>
constexpr T CheckedMod(T a, T b) {
    if (b == 0) throw EDivByZero();
    if (b == -1) return 0;
    return a % b;
}

// Narrows a value to a smaller integer type, raising ERangeError when it does not fit.
template <std::integral To, std::integral From>
constexpr To CheckedCast(From value) {
    if (!std::in_range<To>(value)) throw ERangeError();
    return static_cast<To>(value);
}

// Returns index unchanged when it lies within [low, high], else raises ERangeError.
template <std::integral T>
constexpr T CheckedIndex(T index, std::int64_t low, std::int64_t high) {
    if (std::cmp_less(index, low) || std::cmp_greater(index, high)) throw ERangeError();
    return index;
}
