/*
 * Keeps what a drawing of markup made, so that inputs can be looked up and read by id, and holds
 * the one shared custom-element hook.
 */
#include "sdui/markup_drawer.h"

namespace zoo::sdui {

InstantiateCustomPrefabDelegate& GlobalCustomPrefabHook() {
    // Made on the first call and empty until someone assigns through the returned reference.
    static InstantiateCustomPrefabDelegate hook;
    return hook;
}

void DrawnContent::AddInput(const std::string& id, std::shared_ptr<DrawnInput> input) {
    for (auto& [key, existing] : inputs)
        if (key == id) {
            existing = std::move(input);
            return;
        }
    inputs.emplace_back(id, std::move(input));
}

std::shared_ptr<DrawnInput> DrawnContent::FindInput(const std::string& id) const {
    for (const auto& [key, input] : inputs)
        if (key == id) return input;
    return nullptr;
}

platform::TextMap DrawnContent::InputTexts() const {
    platform::TextMap texts;
    // A null input reads as empty text.
    for (const auto& [id, input] : inputs) texts[id] = input ? input->text() : "";
    return texts;
}

void DrawnContent::Clear() {
    inputs.clear();
    buttons.clear();
}

}  // namespace zoo::sdui
