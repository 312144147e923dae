// JSON replies from outside (the backend, edge functions, the room store) go through the
// project's one parse entry point.

#include <string>
#include <string_view>

#include "platform/json_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto json = zoo::platform::ParseJson(text)) {
        // What callers do next with a reply: read fields of it and write it back as text.
        (void)zoo::platform::ReadText(*json, "id");
        (void)zoo::platform::ReadInt(*json, "code");
        (void)zoo::platform::ToJsonText(*json);
    }
    (void)zoo::platform::ReadTextMap(text);
    return 0;
}
