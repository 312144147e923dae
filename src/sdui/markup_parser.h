#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdui/sdui_models.h"

namespace zoo::sdui {

/// The two dialects of server markup: the popup's, and the inline renderer's, which adds grids,
/// sizes on more elements, button content made of markup and unreadable actions that only lose
/// their button's action.
enum class MarkupDialect { Popup, Inline };

enum class MarkupKind { Text, Row, Grid, Button, Input, Image, CustomPrefab };

/// "width", "height", "minWidth" and "minHeight" of an element; unset when absent or unreadable.
struct LayoutSize {
    std::optional<float> width;
    std::optional<float> height;
    std::optional<float> minWidth;
    std::optional<float> minHeight;

    bool Any() const { return width || height || minWidth || minHeight; }
    friend bool operator==(const LayoutSize&, const LayoutSize&) = default;
};

/// A decimal number with "." as the decimal mark whatever the locale; surrounding blanks and a
/// leading sign are allowed. Nothing for anything else, infinities and NaN included.
std::optional<float> ParseSizeValue(std::string_view text);

/// One element of parsed markup, shared by both dialects; widgets are built from it.
struct MarkupElement {
    MarkupKind kind = MarkupKind::Text;
    /// Text: the run as rich text (tags of other elements kept). Button in the popup dialect:
    /// its label, the inner text with tags dropped.
    std::string text;
    /// Attributes under their exact names, values decoded, in markup order.
    std::vector<std::pair<std::string, std::string>> attributes;
    /// Button: its action; none when the attribute is absent, empty or "null".
    std::optional<ActionPayload> action;
    /// Inline button whose action did not read: the attribute text, for the log line.
    std::optional<std::string> unreadAction;
    /// Input: its id (a new GUID when the markup gives none) and whether it masks its text.
    std::string inputId;
    bool password = false;
    /// The sizes this element takes in its dialect; unset where the dialect applies none.
    LayoutSize size;
    /// Row, grid, custom element; buttons in the inline dialect.
    std::vector<MarkupElement> children;

    /// The attribute's value, or empty when absent.
    std::string Attribute(std::string_view name) const;
    std::optional<std::string> FindAttribute(std::string_view name) const;
};

struct MarkupDocument {
    /// The elements made, in order. After a failure: those made before the failure point, then
    /// the failure text (and, in a popup that had no button yet, a close button).
    std::vector<MarkupElement> elements;
    /// Child nodes of the root, text nodes included.
    size_t rootNodeCount = 0;
    /// The failure's message, when parsing failed.
    std::optional<std::string> error;
};

/// Deepest element nesting accepted; deeper markup fails like malformed markup.
inline constexpr int kMaxMarkupDepth = 64;

/// Parses markup (an XML fragment, wrapped in a root element) into elements of the dialect.
/// Element names match in any letter case, attribute names exactly; text outside the dialect's
/// elements, rich-text tags included, becomes text elements. Never throws.
MarkupDocument ParseMarkup(std::string_view content, MarkupDialect dialect);

/// What a failed render shows: the text "Failed to render content: " + message, then a close
/// button when asked for one.
std::vector<MarkupElement> FailureElements(const std::string& message, bool withCloseButton);

/// Appends what a failed render shows: the text "Failed to render content: " + message, and for
/// a popup dialect without any button in `elements` (nested ones included) a close button, so
/// the popup keeps a way out.
void AppendFailure(std::vector<MarkupElement>& elements, const std::string& message,
                   MarkupDialect dialect);

/// Whether the elements hold a button, nested ones included.
bool ContainsButton(const std::vector<MarkupElement>& elements);

}  // namespace zoo::sdui
