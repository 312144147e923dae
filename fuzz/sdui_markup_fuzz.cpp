// Server markup and action JSON come from the backend: parsing must never crash, hang or
// recurse without bound, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdui/markup_parser.h"
#include "sdui/sdui_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto dialect : {zoo::sdui::MarkupDialect::Popup, zoo::sdui::MarkupDialect::Inline}) {
        zoo::sdui::MarkupDocument document = zoo::sdui::ParseMarkup(text, dialect);
        // A failed parse still shows its failure text.
        if (document.error && document.elements.empty()) __builtin_trap();
    }
    zoo::sdui::ReadPopupConfig(text);
    zoo::sdui::ReadActionPayload(text);
    return 0;
}
