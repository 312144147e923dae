/*
 * Draws colours and images straight into the bytes of a 32-bit surface and resizes images in
 * memory. A surface is first described by Target::Of, and the caller tests the result before
 * drawing. Fill, Blit and BlitScaled then clip their area to the target and work row by row: the
 * source pixels are tinted into a scratch row where needed, and OverRow blends them in the
 * target's byte order. Resample stands apart, going from one Image to another without a surface.
 */
#include "gfx/soft_blit.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zoo::gfx::soft {

// Rectangles that do not overlap give an inverted result, which Empty() reports: [0, 4) and [6, 9)
// give x0 = 6, x1 = 4. Callers therefore test Empty() before they use the size.
PixelRect PixelRect::Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The surface's memory is borrowed, so the surface has to outlive the target.
Target Target::Of(SDL_Surface* surface) {
    Target t;
    if (!surface || surface->format->BytesPerPixel != 4) return t;
    auto shift = [](Uint32 mask) {
        int s = 0;
        while (mask && !(mask & 1u)) mask >>= 1, ++s;
        return s / 8;  // byte index on a little-endian machine
    };
    const SDL_PixelFormat* f = surface->format;
    // Masks describe a whole 32-bit word, so they translate to byte positions this way only on a
    // little-endian machine. A surface without colour masks, such as a palette one, is turned down
    // too.
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN || !f->Rmask || !f->Gmask || !f->Bmask) return t;
    t.pixels = static_cast<std::uint8_t*>(surface->pixels);
    t.pitch = surface->pitch;
    t.width = surface->w;
    t.height = surface->h;
    t.r = shift(f->Rmask);
    t.g = shift(f->Gmask);
    t.b = shift(f->Bmask);
    t.hasAlpha = f->Amask != 0;
    // The four byte positions 0 to 3 add up to 6, so without an alpha mask the unused byte is what
    // the colours leave over: 6 - 2 - 1 - 0 = 3.
    t.a = t.hasAlpha ? shift(f->Amask) : 6 - t.r - t.g - t.b;
    // The blitter writes RGBA and BGRA byte orders (the fourth byte may be unused).
    bool rgba = t.r == 0 && t.g == 1 && t.b == 2 && t.a == 3;
    bool bgra = t.r == 2 && t.g == 1 && t.b == 0 && t.a == 3;
    // Width, height and pitch stay filled in here, so a target must be judged by its bool operator
    // and not by its size.
    if (!rgba && !bgra) t.pixels = nullptr;
    return t;
}

namespace {

/// x / 255 rounded, exact for every x up to 255 * 255 (and the same in the vector path).
inline unsigned Div255(unsigned x) {
    // At the top of the range, 65025 + 128 = 65153, then 65153 + 254 = 65407, and the shift gives
    // 255. No step passes 65535, which is what lets the vector path do the same sum in unsigned
    // 16-bit lanes.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

/// Straight-alpha "over" of n pixels: src (RGBA bytes, already tinted) onto dst, whose bytes
/// are RGBA or, with `swap`, BGRA. The alpha channel uses the same formula with the source's
/// channel taken as 255: a + dst.a * (255 - a) / 255.
void OverRow(std::uint8_t* dst, const std::uint8_t* src, int n, bool swap) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The set calls list lanes from the highest down, so the 0 here and the 255 in alphaOne both
    // fall on the alpha lane of each pixel.
    const __m128i rgbMask = _mm_set_epi16(0, 255, 255, 255, 0, 255, 255, 255);
    const __m128i alphaOne = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto blend = [&](__m128i s, __m128i d) {
        if (swap) {
            // Exchanges lanes 0 and 2 of each pixel, red and blue, and leaves green and alpha
            // where they are.
            s = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2));
            s = _mm_shufflehi_epi16(s, _MM_SHUFFLE(3, 0, 1, 2));
        }
        // Alpha is spread over all four lanes before the next step overwrites the source's own
        // alpha lane with 255.
        __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        s = _mm_or_si128(_mm_and_si128(s, rgbMask), alphaOne);
        // The two weights add up to 255, so the sum is at most 255 * 255 and cannot overflow its
        // lane.
        __m128i t =
            _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        // Four transparent pixels change nothing; four opaque ones (the usual inside of a
        // sprite) replace what is there without reading it.
        int alphaClear = _mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) & 0x8888;
        if (alphaClear == 0x8888) continue;
        int alphaFull = _mm_movemask_epi8(_mm_cmpeq_epi8(s, ones)) & 0x8888;
        // A swapped target cannot take the bytes as they are, so its opaque pixels go through
        // blend, which exchanges red and blue and returns the source values exactly.
        if (alphaFull == 0x8888 && !swap) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        // Bytes are widened to 16 bits for the products, two pixels per half. The results fit in
        // 0..255, so packing them back loses nothing.
        __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the last one to three pixels, or the whole row without SSE2. Source 200 with alpha
    // 128 over 100 gives (200 * 128 + 100 * 127) / 255, rounded to 150, as in the vector path.
    const int r = swap ? 2 : 0, b = swap ? 0 : 2;
    for (; i < n; ++i) {
        const std::uint8_t* p = src + i * 4;
        std::uint8_t* q = dst + i * 4;
        unsigned a = p[3], inv = 255 - a;
        q[r] = static_cast<std::uint8_t>(Div255(p[0] * a + q[r] * inv));
        q[1] = static_cast<std::uint8_t>(Div255(p[1] * a + q[1] * inv));
        q[b] = static_cast<std::uint8_t>(Div255(p[2] * a + q[b] * inv));
        q[3] = static_cast<std::uint8_t>(Div255(255 * a + q[3] * inv));
    }
}

/// Source pixels with the tint applied, into `out` (when the tint is plain white, none is
/// needed and nullptr comes back).
const std::uint8_t* Tinted(const std::uint8_t* src, int n, Rgba8 tint,
                           std::vector<std::uint8_t>& out) {
    // The returned pointer is either the source itself or the scratch buffer, whose contents last
    // until the next call with the same buffer.
    if (tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255) return src;
    out.resize(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n * 4; i += 4) {
        out[i] = static_cast<std::uint8_t>(Div255(src[i] * tint.r));
        out[i + 1] = static_cast<std::uint8_t>(Div255(src[i + 1] * tint.g));
        out[i + 2] = static_cast<std::uint8_t>(Div255(src[i + 2] * tint.b));
        out[i + 3] = static_cast<std::uint8_t>(Div255(src[i + 3] * tint.a));
    }
    return out.data();
}

// Enough to tell the two orders apart, because Target::Of accepts red only at byte 0 or byte 2.
bool Swapped(const Target& t) {
    return t.r != 0;
}

}  // namespace

void Fill(const Target& target, PixelRect area, Rgba8 c, bool replace) {
    area = PixelRect::Intersect(area, {0, 0, target.width, target.height});
    // A fully transparent colour leaves the area unchanged when blended, but with `replace` it
    // must still be written to clear it.
    if (area.Empty() || (c.a == 0 && !replace)) return;
    std::uint8_t pattern[4];
    pattern[target.r] = c.r, pattern[target.g] = c.g, pattern[target.b] = c.b,
    pattern[target.a] = replace ? c.a : 255;
    std::uint32_t packed;
    // Copying the bytes keeps the channel order in memory, so whole pixels can be written as one
    // word.
    std::memcpy(&packed, pattern, 4);
    std::vector<std::uint8_t> color;
    for (int y = area.y0; y < area.y1; ++y) {
        std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        if (c.a == 255 || replace) {
            auto* words = reinterpret_cast<std::uint32_t*>(row);
            std::fill(words + area.x0, words + area.x1, packed);
        } else {
            int n = area.x1 - area.x0;
            // The row width is the same for every y, so the colour row is built once, in the RGBA
            // order OverRow expects.
            if (static_cast<int>(color.size()) != n * 4) {
                color.resize(static_cast<std::size_t>(n) * 4);
                for (int i = 0; i < n * 4; i += 4)
                    color[i] = c.r, color[i + 1] = c.g, color[i + 2] = c.b, color[i + 3] = c.a;
            }
            OverRow(row + area.x0 * 4, color.data(), n, Swapped(target));
        }
    }
}

void Blit(const Target& target, PixelRect area, const Image& source, int sx, int sy, int dx, int dy,
          Rgba8 tint) {
    // Where the source lands, cut to the target, the area and the source's own edges.
    PixelRect land{dx, dy, dx + source.width() - sx, dy + source.height() - sy};
    area =
        PixelRect::Intersect(PixelRect::Intersect(area, land), {0, 0, target.width, target.height});
    // This second cut matters for a negative sx or sy. With sx = -2 and dx = 10, target column 10
    // would read source column -2, so the area starts at 12, which reads column 0.
    area = PixelRect::Intersect(
        area, {dx - sx, dy - sy, dx - sx + source.width(), dy - sy + source.height()});
    if (area.Empty() || tint.a == 0) return;
    std::vector<std::uint8_t> tinted;
    const int n = area.x1 - area.x0;
    for (int y = area.y0; y < area.y1; ++y) {
        std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        // Maps the clipped corner back into the source: with dx = 10, sx = 3 and area.x0 = 12 the
        // row starts at column 5. The cuts above keep both indices inside the image.
        const std::uint8_t* in =
            source.data() +
            (static_cast<std::size_t>(y - dy + sy) * source.width() + (area.x0 - dx + sx)) * 4;
        OverRow(row + area.x0 * 4, Tinted(in, n, tint, tinted), n, Swapped(target));
    }
}

void BlitScaled(const Target& target, PixelRect area, const Image& source, float sx, float sy,
                float sw, float sh, PixelRect dst, Rgba8 tint) {
    area =
        PixelRect::Intersect(PixelRect::Intersect(area, dst), {0, 0, target.width, target.height});
    if (area.Empty() || tint.a == 0 || source.empty() || sw <= 0 || sh <= 0) return;
    // The steps come from the full `dst` and not the clipped area, so clipping hides pixels
    // without changing the scale. A non-empty area implies that `dst` has a positive size, so
    // neither division is by zero.
    const float stepX = sw / static_cast<float>(dst.x1 - dst.x0);
    const float stepY = sh / static_cast<float>(dst.y1 - dst.y0);
    const int n = area.x1 - area.x0;
    std::vector<int> columns(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> gathered(static_cast<std::size_t>(n) * 4), tinted;
    // Columns are the same for every row, so they are worked out once, from pixel centres. Two
    // texels over four pixels give a step of 0.5 and centres 0.25, 0.75, 1.25 and 1.75, hence
    // columns 0, 0, 1, 1.
    for (int x = area.x0; x < area.x1; ++x)
        columns[static_cast<std::size_t>(x - area.x0)] =
            std::clamp(static_cast<int>(sx + (static_cast<float>(x - dst.x0) + 0.5f) * stepX), 0,
                       source.width() - 1);
    for (int y = area.y0; y < area.y1; ++y) {
        int ty = std::clamp(static_cast<int>(sy + (static_cast<float>(y - dst.y0) + 0.5f) * stepY),
                            0, source.height() - 1);
        std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        const std::uint8_t* srcRow =
            source.data() + static_cast<std::size_t>(ty) * source.width() * 4;
        // OverRow needs its source pixels side by side, so the chosen texels are gathered into one
        // row first.
        for (int i = 0; i < n; ++i)
            std::memcpy(&gathered[static_cast<std::size_t>(i) * 4],
                        srcRow + columns[static_cast<std::size_t>(i)] * 4, 4);
        OverRow(row + area.x0 * 4, Tinted(gathered.data(), n, tint, tinted), n, Swapped(target));
    }
}

Image Resample(const Image& source, int w, int h) {
    Image out(w, h);
    if (source.empty() || w <= 0 || h <= 0) return out;
    const float scaleX = static_cast<float>(source.width()) / w;
    const float scaleY = static_cast<float>(source.height()) / h;
    // Each output pixel averages the source area it covers (at least one texel wide, so
    // enlarging blends neighbours like a bilinear filter), colours weighted by alpha.
    const float footX = std::max(1.0f, scaleX), footY = std::max(1.0f, scaleY);
    for (int y = 0; y < h; ++y) {
        // Halving four texels gives a scale of 2, so pixel 0 has its centre at 1 and covers 0 to
        // 2. Doubling two gives 0.5, so pixel 1 has its centre at 0.75 and covers 0.25 to 1.25,
        // which weighs the texels 0.75 and 0.25.
        float cy = (y + 0.5f) * scaleY;
        float y0 = cy - footY * 0.5f, y1 = cy + footY * 0.5f;
        for (int x = 0; x < w; ++x) {
            float cx = (x + 0.5f) * scaleX;
            float x0 = cx - footX * 0.5f, x1 = cx + footX * 0.5f;
            float sumW = 0, sumA = 0, sumR = 0, sumG = 0, sumB = 0;
            for (int ty = static_cast<int>(std::floor(y0)); ty < static_cast<int>(std::ceil(y1));
                 ++ty) {
                float wy = std::min(y1, ty + 1.0f) - std::max(y0, static_cast<float>(ty));
                if (wy <= 0) continue;
                // The footprint can reach past the image, where the edge texel is repeated.
                int syc = std::clamp(ty, 0, source.height() - 1);
                for (int tx = static_cast<int>(std::floor(x0));
                     tx < static_cast<int>(std::ceil(x1)); ++tx) {
                    float wx = std::min(x1, tx + 1.0f) - std::max(x0, static_cast<float>(tx));
                    if (wx <= 0) continue;
                    Rgba8 p = source.At(std::clamp(tx, 0, source.width() - 1), syc);
                    // Colour is summed by area times alpha, coverage by area alone. An opaque red
                    // texel and a clear one of equal area give pure red with alpha 128, not a
                    // darker red.
                    float wgt = wx * wy, aw = wgt * p.a;
                    sumW += wgt, sumA += aw;
                    sumR += aw * p.r, sumG += aw * p.g, sumB += aw * p.b;
                }
            }
            // Where everything covered is transparent, the pixel keeps its initial value and the
            // division by sumA is avoided.
            Rgba8 o{};
            if (sumA > 0) {
                o.r = static_cast<std::uint8_t>(std::lround(sumR / sumA));
                o.g = static_cast<std::uint8_t>(std::lround(sumG / sumA));
                o.b = static_cast<std::uint8_t>(std::lround(sumB / sumA));
                o.a = static_cast<std::uint8_t>(std::lround(sumA / sumW));
            }
            out.Set(x, y, o);
        }
    }
    return out;
}

}  // namespace zoo::gfx::soft
