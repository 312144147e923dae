#pragma once

#include <string>
#include <string_view>

namespace zoo::platform {

/// Percent-encodes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~"),
/// so the result is safe as one path segment or one query-string value.
std::string PercentEncode(std::string_view text);

/// Reverses PercentEncode; a "%" not followed by two hex digits stays as it is, "+" stays "+".
std::string PercentDecode(std::string_view text);

}  // namespace zoo::platform
