#pragma once

#include <string>

#include "engine/game_object.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

/// A new object with a RectTransform, under parent (a root of the active scene without one).
/// Add the components it needs to the returned rect's gameObject().
RectTransform* CreateUiObject(std::string name, engine::Transform* parent = nullptr);
inline RectTransform* CreateUiObject(std::string name, RectTransform* parent) {
    return CreateUiObject(std::move(name), parent ? &parent->transform() : nullptr);
}

}  // namespace zoo::ui
