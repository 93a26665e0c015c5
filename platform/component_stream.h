#pragma once
// Stored layouts as the program carries them: the binary component stream, which begins
// with the four bytes "TPF0". The build writes it from a layout's readable text
// (platform/layout_text.h) and compiles it in as a resource; at run time the stream is read
// back into a tree of objects, which the form then turns into components.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Layouts are a handful of levels deep; the bound keeps hostile input, text or stream, from
/// exhausting the stack through nested objects or lists.
inline constexpr int kMaxNesting = 64;

struct TStreamValue {
    enum class Kind {
        Integer,     // Left = 1
        String,      // Caption = 'Staffwright'
        Identifier,  // ScrollBars = ssBoth, OnClick = ButtonPasteClick, Menu = MainMenu1
        Boolean,     // Visible = False
        List,        // Lines.Strings = ( 'a' 'b' ): Items holds the values
        Set,         // Anchors = [akTop, akLeft]: Items holds Identifier values
        Collection,  // Panels = <>: Items holds nothing here (empty collection)
    };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;   // Integer
    bool boolean = false;       // Boolean
    std::string text;           // String and Identifier
    std::vector<TStreamValue> items;  // List, Set

    bool operator==(const TStreamValue&) const = default;
};

struct TStreamProperty {
    std::string name;  // may be dotted: "Lines.Strings"
    TStreamValue value;

    bool operator==(const TStreamProperty&) const = default;
};

struct TStreamObject {
    std::string className;  // TMemo
    std::string name;       // MemoStaffwright
    std::vector<TStreamProperty> properties;  // in stored order
    std::vector<TStreamObject> children;      // in stored order

    bool operator==(const TStreamObject&) const = default;
};

// The binary component stream, beginning with "TPF0".
std::string WriteComponentStream(const TStreamObject& root);

// Reads a binary component stream; raises Exception when it is malformed or truncated.
TStreamObject ReadComponentStream(std::string_view bytes);
