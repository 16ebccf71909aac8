#pragma once

#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);
// False for malformed input.
bool Base64Decode(std::string_view text, std::string* bytes);
