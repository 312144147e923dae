/*
 * Breaks styled text into lines of positioned runs and remembers the results. LayoutText looks for
 * a finished layout under a key made of text, style and width, and calls Build on a miss. Build
 * turns the text into styled spans, Tokenize cuts these into words, spaces and newlines with
 * measured widths, and LineBuilder gathers pieces until a wrap or newline makes it write a line to
 * the layout. MeasureText goes through the same cache, so measuring and then drawing equal text
 * lays it out once.
 */
#include "gfx/text_layout.h"

#include <algorithm>
#include <cstring>

#include "gfx/lru_cache.h"
#include "gfx/rich_text.h"

namespace zoo::gfx {

namespace {

// Part of a token in a single font and colour, with its measured width.
struct Piece {
    std::string text;
    FontKey font;
    Color color;
    float width = 0.0f;
};

enum class TokenKind { Word, Space, Newline };

// A word whose style changes midway holds one piece per span, and it still wraps as a unit because
// `width` is their sum.
struct Token {
    TokenKind kind;
    std::vector<Piece> pieces;
    float width = 0.0f;
};

TokenKind KindOf(char c) {
    if (c == '\n') return TokenKind::Newline;
    if (c == ' ' || c == '\t') return TokenKind::Space;
    return TokenKind::Word;
}

/// Length of the UTF-8 sequence that starts with this byte (1 for stray continuation bytes).
std::size_t CodePointLength(unsigned char lead) {
    // The lead byte tells the length: 0xE2 starts a sequence of three bytes.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::vector<Token> Tokenize(const std::vector<StyledSpan>& spans) {
    Fonts& fonts = Fonts::Shared();
    std::vector<Token> tokens;
    for (const auto& span : spans) {
        FontKey font{span.bold, span.italic, FontKey::ClampSize(span.size)};
        std::string_view text = span.text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Carriage returns are dropped, so "\r\n" counts as one newline. The scan for the end
            // of a piece stops at them as well.
            if (text[pos] == '\r') {
                ++pos;
                continue;
            }
            TokenKind kind = KindOf(text[pos]);
            std::size_t end = pos + 1;
            if (kind != TokenKind::Newline)
                while (end < text.size() && text[end] != '\r' && KindOf(text[end]) == kind) ++end;
            // A word or space continues across spans; a newline is always its own token.
            if (tokens.empty() || tokens.back().kind != kind || kind == TokenKind::Newline)
                tokens.push_back({kind, {}, 0.0f});
            Token& token = tokens.back();
            if (kind != TokenKind::Newline) {
                std::string_view piece = text.substr(pos, end - pos);
                float w = static_cast<float>(fonts.MeasureWidth(font, piece));
                token.pieces.push_back({std::string(piece), font, span.color, w});
                token.width += w;
            }
            pos = end;
        }
    }
    return tokens;
}

// Collects the pieces of the current line. The layout changes only in Finish, which also empties
// the builder for the next line.
class LineBuilder {
  public:
    LineBuilder(TextLayout& layout, const TextStyle& style) : layout_(layout), style_(style) {}

    float width() const { return width_; }
    bool hasWord() const { return hasWord_; }

    void Add(const Piece& piece, bool isWord) {
        pieces_.push_back(piece);
        width_ += piece.width;
        hasWord_ = hasWord_ || isWord;
    }
    void DropTrailingSpaces() {
        // A piece holds at least one character and characters of one kind only, so looking at the
        // first is enough.
        while (!pieces_.empty() && KindOf(pieces_.back().text.front()) == TokenKind::Space) {
            width_ -= pieces_.back().width;
            pieces_.pop_back();
        }
    }
    void Finish() {
        Fonts& fonts = Fonts::Shared();
        TextLine line;
        for (auto& piece : pieces_) {
            // Neighbouring pieces that look alike become one run, so a plain line ends up as a
            // single run with its spaces inside.
            if (!line.runs.empty() && line.runs.back().font == piece.font &&
                line.runs.back().color == piece.color) {
                line.runs.back().text += piece.text;
            } else {
                line.runs.push_back({piece.text, piece.font, piece.color, 0, 0, 0});
            }
        }
        float lineSkip = 0.0f, descent = 0.0f;
        float x = 0.0f;
        for (auto& run : line.runs) {
            FontMetrics m = fonts.Metrics(run.font);
            run.x = x;
            // The merged text is measured again, since its width need not equal the sum of its
            // pieces. The running width_ serves only to decide on wraps.
            run.width = static_cast<float>(fonts.MeasureWidth(run.font, run.text));
            run.ascent = static_cast<float>(m.ascent);
            x += run.width;
            line.ascent = std::max(line.ascent, run.ascent);
            descent = std::max(descent, static_cast<float>(m.descent));
            lineSkip = std::max(lineSkip, static_cast<float>(m.lineSkip));
        }
        // An empty line still takes up height, taken from the base style's font.
        if (line.runs.empty()) {
            FontMetrics m =
                fonts.Metrics({style_.bold, style_.italic, FontKey::ClampSize(style_.fontSize)});
            line.ascent = static_cast<float>(m.ascent);
            lineSkip = static_cast<float>(m.lineSkip);
        }
        // Mixed sizes: the line is as tall as its tallest parts need.
        line.height = std::max(lineSkip, line.ascent + descent) * style_.lineSpacing;
        line.width = x;
        // The offset is the height of the lines before this one, so it is read before this line's
        // height is added: after two lines of 20 the third starts at 40.
        line.offset = layout_.height;
        layout_.height += line.height;
        layout_.width = std::max(layout_.width, line.width);
        layout_.lines.push_back(std::move(line));
        pieces_.clear();
        width_ = 0.0f;
        hasWord_ = false;
    }

  private:
    TextLayout& layout_;
    const TextStyle& style_;
    std::vector<Piece> pieces_;
    float width_ = 0.0f;
    bool hasWord_ = false;
};

/// Places a word wider than the whole line, breaking it between characters.
void AddBrokenWord(const Token& word, float maxWidth, LineBuilder& line) {
    Fonts& fonts = Fonts::Shared();
    for (const auto& piece : word.pieces) {
        std::size_t pos = 0;
        while (pos < piece.text.size()) {
            // A sequence cut short at the end of the piece is limited to the bytes that are left.
            std::size_t len = std::min(CodePointLength(static_cast<unsigned char>(piece.text[pos])),
                                       piece.text.size() - pos);
            Piece ch{piece.text.substr(pos, len), piece.font, piece.color, 0.0f};
            ch.width = static_cast<float>(fonts.MeasureWidth(ch.font, ch.text));
            // A line takes at least one character even if that alone is too wide. Without the
            // hasWord() test such a character would first finish an empty line.
            if (line.hasWord() && line.width() + ch.width > maxWidth) line.Finish();
            line.Add(ch, true);
            pos += len;
        }
    }
}

std::shared_ptr<TextLayout> Build(std::string_view text, const TextStyle& style, float maxWidth) {
    StyledSpan base;
    base.bold = style.bold;
    base.italic = style.italic;
    base.color = style.color;
    base.size = style.fontSize;
    std::vector<StyledSpan> spans;
    if (style.richText) {
        spans = ParseRichText(text, base, style.sizeUnit);
    } else {
        // Without rich text, the whole string is one span and any markup in it is kept as ordinary
        // characters.
        base.text.assign(text);
        spans.push_back(std::move(base));
    }
    auto layout = std::make_shared<TextLayout>();
    LineBuilder line(*layout, style);
    bool afterWrap = false;
    for (const auto& token : Tokenize(spans)) {
        switch (token.kind) {
            case TokenKind::Newline:
                line.Finish();
                afterWrap = false;
                break;
            case TokenKind::Space:
                if (afterWrap && !line.hasWord()) break;  // spaces at a wrap are dropped
                // Spaces never cause a wrap, even when they run past the width. The next word
                // does, and the spaces before it are then dropped.
                for (auto& p : token.pieces) line.Add(p, false);
                break;
            case TokenKind::Word:
                // With a limit of 100, a line at 70 and a word of 40 make 110, so the word moves
                // to the next line. A maxWidth of 0 turns wrapping off.
                if (maxWidth > 0.0f && line.hasWord() && line.width() + token.width > maxWidth) {
                    line.DropTrailingSpaces();
                    line.Finish();
                    afterWrap = true;
                }
                // True for a word wider than a whole line, but also when leading spaces leave too
                // little room: spaces of 30 and a word of 80 exceed 100, so the spaces go and the
                // word is placed by characters.
                if (maxWidth > 0.0f && line.width() + token.width > maxWidth) {
                    line.DropTrailingSpaces();
                    AddBrokenWord(token, maxWidth, line);
                } else {
                    for (auto& p : token.pieces) line.Add(p, true);
                }
                break;
        }
    }
    // Writes the last line. Empty text therefore has one line, and text that ends in a newline has
    // an empty one after it.
    line.Finish();
    return layout;
}

LruCache<std::string, std::shared_ptr<const TextLayout>>& Cache() {
    // The cache is allocated once and never deleted, so it remains usable while other static
    // objects are destroyed at exit.
    static auto* cache = new LruCache<std::string, std::shared_ptr<const TextLayout>>(4096);
    return *cache;
}

std::string CacheKey(std::string_view text, const TextStyle& s, float maxWidth) {
    // The style's bytes are plain floats and flags; padding is zeroed by the value copy below.
    struct Packed {
        // Eight 4-byte floats and four single bytes leave no gaps, so equal styles give equal
        // keys. A new style field that Build reads must be added here, or layouts of different
        // styles would share an entry.
        float size, r, g, b, a, spacing, sizeUnit, width;
        std::uint8_t bold, italic, rich, pad;
    } packed{s.fontSize, s.color.r, s.color.g, s.color.b, s.color.a,  s.lineSpacing,
             s.sizeUnit, maxWidth,  s.bold,    s.italic,  s.richText, 0};
    std::string key(reinterpret_cast<const char*>(&packed), sizeof(packed));
    key.append(text);
    return key;
}

}  // namespace

std::shared_ptr<const TextLayout> LayoutText(std::string_view text, const TextStyle& style,
                                             float maxWidth) {
    // Negative widths, negative zero and NaN all become plain 0, so every unlimited request finds
    // the same entry.
    if (!(maxWidth > 0.0f)) maxWidth = 0.0f;
    std::string key = CacheKey(text, style, maxWidth);
    if (auto* cached = Cache().Find(key)) return *cached;
    std::shared_ptr<const TextLayout> layout = Build(text, style, maxWidth);
    Cache().Insert(key, layout);
    return layout;
}

engine::Vec2 MeasureText(std::string_view text, const TextStyle& style, float maxWidth) {
    auto layout = LayoutText(text, style, maxWidth);
    return {layout->width, layout->height};
}

// Cached layouts keep the widths and heights measured when they were built, so clearing makes the
// next request measure again. Layouts that callers still hold stay alive through their shared
// pointers.
void ClearTextLayoutCache() {
    Cache().Clear();
}

}  // namespace zoo::gfx
