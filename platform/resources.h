#pragma once
// Resources compiled into the program, found by name.

#include <string>
#include <string_view>

// Registers a resource; called by the code that the build generates from resource files.
void RegisterResource(std::string name, std::string_view bytes);

// The resource's bytes, or nullptr when the program carries no resource of that name.
const std::string_view* FindResource(const std::string& name);
