// Quoting source text in a builder's messages.
#pragma once
#include <string>
#include <string_view>

namespace gloamwick::tools {

// The text with control characters written as \xNN, so that a message quoting a broken
// source stays one line and cannot steer the terminal.
std::string printable(std::string_view text);

}  // namespace gloamwick::tools
