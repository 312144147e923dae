#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/transform.h"
#include "platform/json_util.h"
#include "sdui/markup_parser.h"

namespace zoo::sdui {

/// A text input drawn from markup.
class DrawnInput {
  public:
    virtual ~DrawnInput() = default;
    virtual std::string text() const = 0;
};

/// A button drawn from markup.
class DrawnButton {
  public:
    virtual ~DrawnButton() = default;
    virtual void SetInteractable(bool interactable) = 0;
};

/// What a drawing of markup offers back: its inputs by id and all of its buttons.
struct DrawnContent {
    /// In the order the inputs were made; a later input of an id takes the earlier one's place.
    std::vector<std::pair<std::string, std::shared_ptr<DrawnInput>>> inputs;
    std::vector<std::shared_ptr<DrawnButton>> buttons;

    void AddInput(const std::string& id, std::shared_ptr<DrawnInput> input);
    std::shared_ptr<DrawnInput> FindInput(const std::string& id) const;
    /// Every input's current text under its id.
    platform::TextMap InputTexts() const;
    void Clear();
};

/// A click of a drawn button with its action (none when the button has none).
using ClickHandler = std::function<void(const std::optional<ActionPayload>&)>;

/// Gives the object made for a custom element id under the parent, or none.
using InstantiateCustomPrefabDelegate =
    std::function<engine::GameObject*(const std::string& id, engine::Transform& parent)>;

/// The custom-element hook shared by every inline renderer and the popup (the emote collection
/// sets it).
InstantiateCustomPrefabDelegate& GlobalCustomPrefabHook();

/// Turns markup elements into widgets under a container. The popup and the inline renderer
/// own one; the client's widget layer provides it.
class MarkupDrawer {
  public:
    virtual ~MarkupDrawer() = default;
    /// Destroys every child of the container.
    virtual void ClearContainer(engine::Transform& container) = 0;
    /// Gives an inline target its vertical layout (spacing 15, margin 10, upper centre, widths
    /// controlled and stretched) and a fitter of its height, removing other layout groups.
    virtual void EnsureVerticalLayout(engine::Transform&) {}
    /// Brings the layout of the target up to date at once, so the page has its size this frame.
    virtual void Rebuild(engine::Transform&) {}
    /// Draws the elements under the container and records what it made in `content`. `host`
    /// runs the icon downloads, so they stop with it.
    virtual void RenderChildNodes(const std::vector<MarkupElement>& elements,
                                  engine::Transform& container, MarkupDialect dialect,
                                  DrawnContent& content, const ClickHandler& onClick,
                                  const InstantiateCustomPrefabDelegate& customPrefab,
                                  engine::Component& host) = 0;
};

}  // namespace zoo::sdui
