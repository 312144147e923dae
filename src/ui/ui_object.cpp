#include "ui/ui_object.h"

namespace zoo::ui {

RectTransform* CreateUiObject(std::string name, engine::Transform* parent) {
    auto* go = parent ? engine::GameObject::Create(std::move(name), parent)
                      : engine::GameObject::Create(std::move(name));
    if (!go) return nullptr;
    return go->AddComponent<RectTransform>();
}

}  // namespace zoo::ui
