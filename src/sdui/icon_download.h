#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/task.h"
#include "gfx/image.h"
#include "gfx/sprite.h"

namespace zoo::sdui {

/// Limits on icons named by markup: the address comes from the server's content, so the reply
/// and the picture are bounded before anything is decoded.
inline constexpr size_t kMaxIconBytes = 1024 * 1024;
inline constexpr int kMaxIconSide = 1024;
inline constexpr double kIconTimeoutSeconds = 10.0;

/// Decodes a PNG or JPEG whose header gives at most `kMaxIconSide` pixels a side; anything
/// else is refused before decoding. `error` says why on failure.
std::optional<gfx::Image> DecodeIconImage(std::string_view bytes, std::string& error);

struct IconFetch {
    /// The whole picture with its pivot at the centre; none on failure.
    std::shared_ptr<gfx::Sprite> sprite;
    std::string error;
};

/// One GET of an http or https address without any backend header, bounded in size and time,
/// then the bounded decode. Never throws; nothing is cached.
engine::Task<IconFetch> FetchRewardIcon(std::string url);

}  // namespace zoo::sdui
