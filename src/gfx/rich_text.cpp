/*
 * Turns tagged text into styled spans in one pass from left to right. ParseRichText finds each
 * bracket pair, ReadTag decides whether it is a known tag, and ParseSize resolves size values
 * against the current and base size. The running style changes with each tag, and text is appended
 * in whatever style is then in force. Opening tags save the style on a stack for their kind, from
 * which the matching closing tag takes back one property.
 */
#include "gfx/rich_text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace zoo::gfx {

namespace {

// The values index the stacks in ParseRichText, so a new kind needs a further stack there.
enum class TagKind { Bold, Italic, Color, Size };

struct Tag {
    TagKind kind;
    bool closing = false;
    // Points into the parsed text and is valid only as long as that text.
    std::string_view value;
};

// Folds ASCII letters only. The size check comes first because std::equal reads as many characters
// of b as a has.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Takes the text between the brackets without trimming it, so a space before the name makes the
// tag unknown. No value means plain text to the caller.
std::optional<Tag> ReadTag(std::string_view inner) {
    Tag tag{TagKind::Bold, false, {}};
    if (!inner.empty() && inner.front() == '/') {
        tag.closing = true;
        inner.remove_prefix(1);
    }
    std::string_view name = inner;
    if (auto eq = inner.find('='); eq != std::string_view::npos) {
        // A closing tag takes no value: "/size=3" is not a tag.
        if (tag.closing) return std::nullopt;
        name = inner.substr(0, eq);
        tag.value = inner.substr(eq + 1);
        if (tag.value.empty()) return std::nullopt;
    }
    if (EqualsIgnoreCase(name, "b"))
        tag.kind = TagKind::Bold;
    else if (EqualsIgnoreCase(name, "i"))
        tag.kind = TagKind::Italic;
    else if (EqualsIgnoreCase(name, "color"))
        tag.kind = TagKind::Color;
    else if (EqualsIgnoreCase(name, "size"))
        tag.kind = TagKind::Size;
    else
        return std::nullopt;
    bool needsValue = tag.kind == TagKind::Color || tag.kind == TagKind::Size;
    // Rejects a bold or italic tag with a value as well as a color or size tag without one.
    if (!tag.closing && needsValue != !tag.value.empty()) return std::nullopt;
    return tag;
}

// With current 40, base 32 and unit 2, "+4" gives 48, "4" gives 8, "50%" gives 16 and "1.5em"
// gives 48. A sign is allowed only with plain or px numbers.
std::optional<float> ParseSize(std::string_view value, float current, float base, float unit) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    char sign = 0;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        // Taken off by hand because from_chars does not accept a leading plus. A second minus then
        // yields a negative number, which is refused below.
        sign = value.front();
        value.remove_prefix(1);
    }
    float number = 0.0f;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || number < 0.0f) return std::nullopt;
    std::string_view suffix(end, static_cast<std::size_t>(value.data() + value.size() - end));
    float size = 0.0f;
    if (suffix.empty() || suffix == "px") {
        number *= unit;
        size = sign == '+' ? current + number : sign == '-' ? current - number : number;
    } else if (suffix == "%" && !sign) {
        size = base * number / 100.0f;
    } else if (suffix == "em" && !sign) {
        size = base * number;
    } else {
        return std::nullopt;
    }
    // A large decrease stops at 1: "-40" from 32 does not turn negative.
    return std::max(1.0f, size);
}

}  // namespace

std::vector<StyledSpan> ParseRichText(std::string_view text, const StyledSpan& base,
                                      float sizeUnit) {
    std::vector<StyledSpan> spans;
    // One stack per tag kind: each open tag remembers the style it replaced.
    std::vector<StyledSpan> stacks[4];
    StyledSpan style = base;
    style.text.clear();

    // Extends the last span when the style has not changed, so "x<b></b>y" ends up as the single
    // span "xy".
    auto append = [&](std::string_view piece) {
        if (piece.empty()) return;
        if (!spans.empty()) {
            auto& last = spans.back();
            if (last.bold == style.bold && last.italic == style.italic &&
                last.color == style.color && last.size == style.size) {
                last.text.append(piece);
                return;
            }
        }
        spans.push_back(style);
        spans.back().text.assign(piece);
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) {
            append(text.substr(pos));
            break;
        }
        append(text.substr(pos, open - pos));
        std::size_t close = text.find('>', open + 1);
        // If another bracket opens before this one closes, only the first bracket is literal and
        // the search resumes right after it. In "1 < 2 <b>" the bold tag is still found.
        std::size_t nextOpen = text.find('<', open + 1);
        if (close == std::string_view::npos || nextOpen < close) {
            // No tag here: the bracket is plain text.
            append(text.substr(open, 1));
            pos = open + 1;
            continue;
        }
        auto tag = ReadTag(text.substr(open + 1, close - open - 1));
        std::optional<StyledSpan> next;
        if (tag && !tag->closing) {
            // Works on a copy, so a value that does not parse leaves the running style untouched
            // and the tag is written out as text.
            next = style;
            switch (tag->kind) {
                case TagKind::Bold:
                    next->bold = true;
                    break;
                case TagKind::Italic:
                    next->italic = true;
                    break;
                case TagKind::Color:
                    if (auto c = Color::Parse(tag->value))
                        next->color = *c;
                    else
                        next.reset();
                    break;
                case TagKind::Size:
                    if (auto s = ParseSize(tag->value, style.size, base.size, sizeUnit))
                        next->size = *s;
                    else
                        next.reset();
                    break;
            }
        }
        if (!tag || (!tag->closing && !next)) {
            append(text.substr(open, close - open + 1));
        } else if (!tag->closing) {
            // Saves the style before the change. With base 32, "<size=40>a<size=+8>b</size>c"
            // saves 32, then 40; b gets 48, and the closing tag brings c back to 40.
            stacks[static_cast<int>(tag->kind)].push_back(style);
            style = *next;
        } else if (auto& stack = stacks[static_cast<int>(tag->kind)]; !stack.empty()) {
            // Only the closed kind's property returns; other tags opened since stay in force.
            const StyledSpan& before = stack.back();
            // For "<b>x<i>y</b>z</i>" x is bold, y is both and z is italic only. A closing tag
            // with nothing open of its kind adds no text and changes nothing.
            switch (tag->kind) {
                case TagKind::Bold:
                    style.bold = before.bold;
                    break;
                case TagKind::Italic:
                    style.italic = before.italic;
                    break;
                case TagKind::Color:
                    style.color = before.color;
                    break;
                case TagKind::Size:
                    style.size = before.size;
                    break;
            }
            // Comes after the copy because before refers to this element.
            stack.pop_back();
        }
        pos = close + 1;
    }
    return spans;
}

}  // namespace zoo::gfx
