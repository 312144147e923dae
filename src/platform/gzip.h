#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zoo::platform {

/// One gzip stream (RFC 1952) of the bytes.
std::string GzipCompress(std::string_view bytes);

/// The bytes of a gzip stream; nothing when it is not a complete, valid one.
std::optional<std::string> GzipDecompress(std::string_view gzip);

}  // namespace zoo::platform
