/*
 * Fetches a picture over HTTP and turns it into a sprite, checking each step before the next. The
 * address scheme is checked before the request, the reply size before the decode, and the sides
 * written in the PNG or JPEG header before SDL_image unpacks any pixels. A failure at one of these
 * steps returns early with a reason in error and no sprite.
 */
#include "sdui/icon_download.h"

#include <SDL_image.h>

#include <cctype>
#include <cstdint>

#include "gfx/texture.h"
#include "platform/http_await.h"

namespace zoo::sdui {

namespace {

// Callers must make sure that four bytes exist from at on. The unsigned char casts keep bytes from
// 0x80 up from sign-extending; 00 00 04 00 gives 1024.
uint32_t BigEndian32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

uint32_t BigEndian16(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1]));
}

struct Header {
    const char* type;
    uint32_t width;
    uint32_t height;
};

std::optional<Header> PngHeader(std::string_view bytes) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes are the signature (8), the chunk length (4), the type IHDR (4), then the width
    // at 16 and the height at 20.
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    return Header{"PNG", BigEndian32(bytes, 16), BigEndian32(bytes, 20)};
}

/// The size from the first start-of-frame segment.
std::optional<Header> JpegHeader(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    size_t at = 2;
    // Nine bytes reach the end of a frame's width: marker 2, length 2, precision 1, height 2,
    // width 2.
    while (at + 9 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
        unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
        // Extra 0xFF bytes may pad a marker, so step one byte and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame)
            return Header{"JPG", BigEndian16(bytes, at + 7), BigEndian16(bytes, at + 5)};
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next one at 20. Even a length of 0 moves on by 2, so the loop ends.
        at += 2 + BigEndian16(bytes, at + 2);
    }
    return std::nullopt;
}

bool IsWebAddress(std::string_view url) {
    auto startsWith = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

std::optional<gfx::Image> DecodeIconImage(std::string_view bytes, std::string& error) {
    auto header = PngHeader(bytes);
    if (!header) header = JpegHeader(bytes);
    if (!header) {
        error = "Not a PNG or JPEG picture";
        return std::nullopt;
    }
    if (header->width == 0 || header->height == 0 || header->width > kMaxIconSide ||
        header->height > kMaxIconSide) {
        error = "Picture of " + std::to_string(header->width) + " x " +
                std::to_string(header->height) + " pixels exceeds " + std::to_string(kMaxIconSide) +
                " a side";
        return std::nullopt;
    }
    // The stream reads the caller's bytes in place. The argument 1 makes SDL_image close it, also
    // when loading fails.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = stream ? IMG_LoadTyped_RW(stream, 1, header->type) : nullptr;
    if (!surface) {
        error = std::string("Cannot decode the picture: ") + IMG_GetError();
        return std::nullopt;
    }
    auto image = gfx::Image::FromSurface(surface);
    SDL_FreeSurface(surface);
    if (!image || image->empty()) {
        error = "Cannot decode the picture";
        return std::nullopt;
    }
    return image;
}

// The address is taken by value so that it lives in the coroutine frame across the wait.
engine::Task<IconFetch> FetchRewardIcon(std::string url) {
    IconFetch fetch;
    if (!IsWebAddress(url)) {
        fetch.error = "Only http and https addresses are fetched";
        co_return fetch;
    }
    platform::HttpRequest request(platform::HttpMethod::Get, url);
    request.timeoutSeconds = kIconTimeoutSeconds;
    request.maxReplyBytes = kMaxIconBytes;
    auto sending = platform::SendAndAwait(std::move(request));
    auto operation = co_await sending;
    if (!operation->Succeeded()) {
        fetch.error = operation->Error();
        co_return fetch;
    }
    // Keeps the size that the decoder casts to int at 1048576 or below.
    if (operation->Bytes().size() > kMaxIconBytes) {
        fetch.error = "Reply of " + std::to_string(operation->Bytes().size()) + " bytes exceeds " +
                      std::to_string(kMaxIconBytes);
        co_return fetch;
    }
    auto image = DecodeIconImage(operation->Bytes(), fetch.error);
    if (!image) co_return fetch;
    fetch.sprite = gfx::Sprite::Create(std::make_shared<gfx::Texture>(std::move(*image)));
    co_return fetch;
}

}  // namespace zoo::sdui
