#pragma once
// The readable text of a stored layout, as kept in the sources: "object Name: TClass",
// its properties one to a line, its children, "end". The build turns it into the binary
// component stream (platform/component_stream.h).

#include <string_view>

#include "platform/component_stream.h"

/// The object tree of a layout text; raises Exception naming the line on a syntax error,
/// and on objects or values nested deeper than kMaxNesting.
TStreamObject ParseLayoutText(std::string_view text);
