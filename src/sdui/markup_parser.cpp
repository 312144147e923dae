/*
 * Turns a fragment of server XML into a tree of elements in three passes that ParseMarkup runs in
 * order. pugixml parses the wrapped text with entities left undecoded, ValidateAndDecode applies
 * stricter checks and decodes values inside the document, and Walker then builds the elements for
 * one dialect. The order matters, because the walk recurses without a depth check of its own and
 * takes values as already decoded. A failure in any pass travels as an exception to ParseMarkup,
 * which records its message and appends the failure elements to whatever the walk had made.
 */
#include "sdui/markup_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

#include <pugixml.hpp>

#include "engine/guid.h"
#include "engine/hex.h"
#include "platform/utf8.h"

namespace zoo::sdui {

namespace {

/// Ends the walk at the failure point; the elements made so far are kept.
struct MarkupFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The cast to unsigned char is required: std::tolower is undefined for negative values, which
// UTF-8 bytes above 127 have where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The character range of XML 1.0: it leaves out the surrogates D800 to DFFF, FFFE, FFFF and the
// controls below 0x20 other than tab, line feed and carriage return.
bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Takes the part after "#": "65" and "x41" both give 65, the letter A. Only a lower-case x marks
// hexadecimal.
std::optional<uint32_t> CharacterReference(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    // Eight digits cannot overflow the 32-bit value: FFFFFFFF just fits and is then refused by the
    // range check.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int digit = base == 16 ? engine::HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    if (!IsXmlChar(value)) return std::nullopt;
    return value;
}

/// Decodes the five standard entities and character references, and refuses what a strict XML
/// reader refuses: a bare "&", an undeclared entity, a control character.
std::string DecodeStrict(std::string_view raw, bool attribute) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw MarkupFailure("Invalid character " + std::to_string(c) + " in markup");
        if (c == '<' && attribute) throw MarkupFailure("'<' is not allowed in an attribute value");
        if (c != '&') {
            out += static_cast<char>(c);
            continue;
        }
        // The name may have at most 11 characters, which holds every accepted reference, so an "&"
        // with a semicolon much later in the text counts as a bare one.
        size_t end = raw.find(';', i + 1);
        if (end == std::string_view::npos || end - i > 12)
            throw MarkupFailure("An '&' that starts no entity reference");
        std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (!name.empty() && name[0] == '#') {
            auto code = CharacterReference(name.substr(1));
            if (!code)
                throw MarkupFailure("Invalid character reference '&" + std::string(name) + ";'");
            platform::AppendUtf8(out, *code);
        } else {
            throw MarkupFailure("Reference to undeclared entity '" + std::string(name) + "'");
        }
        // Resumes after the semicolon, so output is not decoded twice: "&amp;lt;" gives the text
        // "&lt;" and not "<".
        i = end;
    }
    return out;
}

/// Checks the parsed document the way a strict XML reader would and decodes every text and
/// attribute value in place, so the walk sees decoded values and writes markup escaped again.
void ValidateAndDecode(pugi::xml_document& document) {
    // Content can close the wrapper itself: "a</root><root>b" parses without error as two roots,
    // which shows here as a second top-level element.
    pugi::xml_node root;
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element) {
            if (root) throw MarkupFailure("The markup closes its root element early");
            root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            throw MarkupFailure("Text outside the root element");
        }
    }
    if (!root || std::string_view(root.name()) != "root")
        throw MarkupFailure("The markup closes its root element early");

    // An explicit stack keeps this pass from recursing on markup whose depth is not yet checked.
    // The wrapper counts as depth 1, so elements of the content start at 2 and at most 63 of them
    // nest.
    std::vector<std::pair<pugi::xml_node, int>> stack{{root, 1}};
    while (!stack.empty()) {
        // Copied out, because the pop and the later pushes would invalidate a reference into the
        // stack.
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxMarkupDepth)
            throw MarkupFailure("Markup nests deeper than " + std::to_string(kMaxMarkupDepth) +
                                " elements");
        std::set<std::string_view> names;
        for (pugi::xml_attribute attribute : node.attributes()) {
            // Names are compared exactly, so "id" beside "ID" passes while a second "id" fails.
            if (!names.insert(attribute.name()).second)
                throw MarkupFailure("'" + std::string(attribute.name()) +
                                    "' is a duplicate attribute name");
            // Zero characters are refused both raw and as references, so the C string carries the
            // whole decoded value.
            attribute.set_value(DecodeStrict(attribute.value(), true).c_str());
        }
        // CDATA is literal text in XML, so its "&" is left as it stands.
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata) {
                child.set_value(DecodeStrict(child.value(), false).c_str());
            } else if (child.type() == pugi::node_element) {
                stack.emplace_back(child, depth + 1);
            }
        }
    }
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    // pugixml may deliver one node in several pieces, so each call appends.
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// Writes the node with its own tags and no added indentation. Printing escapes the decoded values
// again, so an "&" inside a kept tag comes out as "&amp;".
std::string OuterMarkup(const pugi::xml_node& node) {
    StringWriter writer;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

/// All text inside the node, tags dropped (depth is bounded by the validation).
void AppendInnerText(const pugi::xml_node& node, std::string& text) {
    // "Buy <b>now</b>" gives "Buy now"; text and CDATA are joined in document order without
    // separators.
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        } else if (child.type() == pugi::node_element) {
            AppendInnerText(child, text);
        }
    }
}

/// The element name without a prefix, lower-cased.
std::string LocalName(const pugi::xml_node& node) {
    // "ui:Button" gives "button"; the prefix is cut off without looking up its namespace.
    std::string_view name = node.name();
    size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return Lower(name);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Recursive builder of the element tree: Walk splits a node's children into text runs and
// elements, and Element calls Walk again for kinds that hold children.
class Walker {
  public:
    explicit Walker(MarkupDialect dialect) : dialect_(dialect) {}

    // Only direct children are matched against the dialect. "Hi <b>you</b><button/>" gives the
    // text "Hi <b>you</b>" and then a button, whereas a button inside the <b> stays part of the
    // text.
    void Walk(const pugi::xml_node& parent, std::vector<MarkupElement>& out) {
        std::string run;
        for (pugi::xml_node node : parent.children()) {
            std::optional<MarkupKind> kind;
            if (node.type() == pugi::node_element) kind = DialectKind(LocalName(node));
            if (!kind) {
                run += node.type() == pugi::node_pcdata ? std::string(node.value())
                                                        : OuterMarkup(node);
                continue;
            }
            // The pending text goes out first, which keeps the elements in markup order.
            Flush(run, out);
            Element(node, *kind, out);
        }
        Flush(run, out);
    }

  private:
    // A name that gives no kind is kept as text, so a grid in the popup dialect ends up in the
    // surrounding run.
    std::optional<MarkupKind> DialectKind(const std::string& name) const {
        if (name == "row") return MarkupKind::Row;
        if (name == "grid" && dialect_ == MarkupDialect::Inline) return MarkupKind::Grid;
        if (name == "button") return MarkupKind::Button;
        if (name == "input") return MarkupKind::Input;
        if (name == "image") return MarkupKind::Image;
        if (name == "customprefab") return MarkupKind::CustomPrefab;
        return std::nullopt;
    }

    static void Flush(std::string& run, std::vector<MarkupElement>& out) {
        if (run.empty()) return;
        MarkupElement text;
        text.text = std::move(run);
        out.push_back(std::move(text));
        // A moved-from string has an unspecified value, so it is cleared before the caller
        // collects the next run.
        run.clear();
    }

    void Element(const pugi::xml_node& node, MarkupKind kind, std::vector<MarkupElement>& out) {
        MarkupElement element;
        element.kind = kind;
        for (pugi::xml_attribute attribute : node.attributes())
            element.attributes.emplace_back(attribute.name(), attribute.value());
        bool inlineDialect = dialect_ == MarkupDialect::Inline;
        bool walkChildren = false;
        // Sizes are an inline feature by default; custom elements take them in both dialects and
        // inputs in neither.
        bool takesSize = inlineDialect;
        switch (kind) {
            case MarkupKind::Row:
            case MarkupKind::Grid:
                walkChildren = true;
                break;
            case MarkupKind::CustomPrefab:
                walkChildren = true;
                takesSize = true;
                break;
            case MarkupKind::Button:
                // In the popup dialect this can throw before the button is added, so a button with
                // an unreadable action is missing from the result while earlier elements stay.
                ReadAction(element);
                if (inlineDialect) {
                    walkChildren = true;
                } else {
                    AppendInnerText(node, element.text);
                }
                break;
            case MarkupKind::Input: {
                takesSize = false;
                auto id = element.FindAttribute("id");
                // Only an absent attribute gets a GUID; id="" stays an empty id.
                element.inputId = id ? *id : engine::Guid::NewGuid().ToString();
                // Either sign is enough: ispassword="True", or an id such as "NewPassword" in any
                // letter case.
                element.password = Lower(element.Attribute("ispassword")) == "true" ||
                                   Lower(element.inputId).find("password") != std::string::npos;
                break;
            }
            case MarkupKind::Image:
            case MarkupKind::Text:
                break;
        }
        if (takesSize) element.size = ReadSize(element);
        // Added before its children are walked, so a failure deeper down still leaves this element
        // with the children made so far. The recursion appends only to the child list, which keeps
        // the reference to it valid.
        out.push_back(std::move(element));
        if (walkChildren) Walk(node, out.back().children);
    }

    void ReadAction(MarkupElement& button) const {
        std::string text = button.Attribute("action");
        if (text.empty()) return;
        if (dialect_ == MarkupDialect::Inline) {
            // The attribute was already decoded once, so a "&quot;" still present was escaped
            // twice in the markup; it is turned into a quote before the JSON is read.
            ReplaceAll(text, "&quot;", "\"");
            ActionRead read = ReadActionPayload(text);
            if (read.error) {
                button.unreadAction = button.Attribute("action");
            } else {
                button.action = std::move(read.action);
            }
            return;
        }
        ActionRead read = ReadActionPayload(text);
        // The popup dialect treats an unreadable action as a failure of the whole markup, caught
        // in ParseMarkup.
        if (read.error) throw MarkupFailure(*read.error);
        button.action = std::move(read.action);
    }

    static LayoutSize ReadSize(const MarkupElement& element) {
        auto read = [&](std::string_view name) -> std::optional<float> {
            auto value = element.FindAttribute(name);
            return value ? ParseSizeValue(*value) : std::nullopt;
        };
        return LayoutSize{read("width"), read("height"), read("minWidth"), read("minHeight")};
    }

    MarkupDialect dialect_;
};

}  // namespace

// " +12.5 " gives 12.5 and "-3" gives -3, while "12px", "+" and "" give nothing. The range is not
// limited, so callers can receive zero and negative sizes.
std::optional<float> ParseSizeValue(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a minus but no plus, so the plus is removed here; the second check
    // stops "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, and the finite check is needed because from_chars also
    // reads "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string MarkupElement::Attribute(std::string_view name) const {
    return FindAttribute(name).value_or("");
}

// Tells an absent attribute from an empty one, which Attribute does not. The first match wins,
// though parsed elements have no duplicates.
std::optional<std::string> MarkupElement::FindAttribute(std::string_view name) const {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return std::nullopt;
}

MarkupDocument ParseMarkup(std::string_view content, MarkupDialect dialect) {
    MarkupDocument document;
    std::string wrapped = "<root>" + std::string(content) + "</root>";
    pugi::xml_document xml;
    // Escape decoding is left out on purpose of DecodeStrict, which would otherwise decode twice.
    // Without the option for blank text, whitespace alone between two tags makes no node, so
    // indentation adds no text elements.
    constexpr unsigned kOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                  pugi::parse_eol | pugi::parse_wconv_attribute;
    try {
        pugi::xml_parse_result result =
            xml.load_buffer(wrapped.data(), wrapped.size(), kOptions, pugi::encoding_utf8);
        if (!result) {
            // The 6 characters of "<root>" are taken off, so position 10 in the wrapped text is
            // reported as 4 in the caller's content; the lower bound keeps it from going negative.
            auto offset = std::max<std::ptrdiff_t>(0, result.offset - 6);
            throw MarkupFailure(std::string(result.description()) + " at offset " +
                                std::to_string(offset));
        }
        ValidateAndDecode(xml);
        pugi::xml_node root = xml.child("root");
        // Set before the walk, so the count survives a failure during it and stays 0 when an
        // earlier pass fails.
        document.rootNodeCount =
            static_cast<size_t>(std::distance(root.children().begin(), root.children().end()));
        Walker(dialect).Walk(root, document.elements);
    } catch (const std::exception& failure) {
        document.error = failure.what();
        AppendFailure(document.elements, *document.error, dialect);
    }
    return document;
}

bool ContainsButton(const std::vector<MarkupElement>& elements) {
    return std::any_of(elements.begin(), elements.end(), [](const MarkupElement& element) {
        return element.kind == MarkupKind::Button || ContainsButton(element.children);
    });
}

std::vector<MarkupElement> FailureElements(const std::string& message, bool withCloseButton) {
    std::vector<MarkupElement> elements(1);
    elements[0].text = "Failed to render content: " + message;
    if (!withCloseButton) return elements;
    MarkupElement& close = elements.emplace_back();
    close.kind = MarkupKind::Button;
    close.text = "Close";
    // The action is given both parsed and as attribute text, as on a button that came from markup.
    close.action = ActionPayload();
    close.action->type = "close";
    close.attributes.emplace_back("action", "{\"type\":\"close\"}");
    return elements;
}

void AppendFailure(std::vector<MarkupElement>& elements, const std::string& message,
                   MarkupDialect dialect) {
    // If the second of two popup buttons fails to read, the first is already in the list and no
    // close button is added.
    bool needsWayOut = dialect == MarkupDialect::Popup && !ContainsButton(elements);
    for (auto& element : FailureElements(message, needsWayOut))
        elements.push_back(std::move(element));
}

}  // namespace zoo::sdui
