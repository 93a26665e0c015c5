#include "convert/note_values.h"

std::string NoteTypeText(std::int32_t) { return {}; }
std::string NoteToXmlString(std::int32_t) { return {}; }
