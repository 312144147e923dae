/*
 * Gives the popup and renderer tests a small scene with a hand-stepped clock and a drawer that
 * records instead of creating widgets. PopupTest registers a popup template bound to one shared
 * RecordingDrawer, so whatever the queue opens from it is visible in the drawer's lists. The
 * inputs and buttons in those lists are the same objects the popup holds, so a test can type and
 * click on one side and see the effect on the other.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "sdui/markup_drawer.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/server_driven_popup.h"
#include "ui/canvas_group.h"

namespace zoo::sdui::testing {

using engine::LogCapture;
using engine::LogLevel;

/// Records what a popup draws and offers its inputs and buttons to the test, so the queue's
/// and the popup's rules are checked without a widget toolkit.
class RecordingDrawer : public MarkupDrawer {
  public:
    // Stands in for a text field: a test writes `value`, and the popup reads it through text()
    // when it submits.
    struct Input : DrawnInput {
        std::string value;
        std::string text() const override { return value; }
    };
    struct Button : DrawnButton {
        Button(std::string text, std::optional<ActionPayload> payload, ClickHandler handler)
            : label(std::move(text)), action(std::move(payload)), onClick(std::move(handler)) {}
        std::string label;
        std::optional<ActionPayload> action;
        ClickHandler onClick;
        // A record for the tests to read. Click() does not look at it, so a disabled button can
        // still be clicked here.
        bool interactable = true;
        void SetInteractable(bool on) override { interactable = on; }
    };

    // Forgets the previous drawing, so the lists describe the latest one. The counters `clears`,
    // `prepared` and `rebuilt` run on over the whole test.
    void ClearContainer(engine::Transform&) override {
        drawn.clear();
        inputs.clear();
        buttons.clear();
        customMade.clear();
        ++clears;
    }
    void EnsureVerticalLayout(engine::Transform&) override { ++prepared; }
    void Rebuild(engine::Transform&) override { ++rebuilt; }

    void RenderChildNodes(const std::vector<MarkupElement>& elements, engine::Transform& container,
                          MarkupDialect, DrawnContent& content, const ClickHandler& onClick,
                          const InstantiateCustomPrefabDelegate& customPrefab,
                          engine::Component&) override {
        for (const auto& element : elements) {
            // The hook is asked for the elements at the top level only. A custom element nested in
            // a row or grid is recorded by Add but gets no object and no entry in customMade.
            if (element.kind == MarkupKind::CustomPrefab && customPrefab) {
                engine::GameObject* made = customPrefab(element.Attribute("id"), container);
                customMade.push_back(made ? made->name() : "");
            }
            Add(element, content, onClick);
        }
    }

    /// Clicks the first button with that label.
    void Click(const std::string& label) {
        for (auto& button : buttons)
            if (button->label == label) {
                // Works on a copy, because the click may lead to a new drawing that clears
                // `buttons` and with it the stored handler. Returning at once also keeps the loop
                // from going on over a changed list.
                auto handler = button->onClick;
                return handler(button->action);
            }
        ADD_FAILURE() << "no button " << label;
    }

    // Gives the first input with that id, or null when none was drawn. Tests use the result
    // directly, so a wrong id crashes instead of failing a check.
    std::shared_ptr<Input> InputNamed(const std::string& id) {
        for (auto& [key, input] : inputs)
            if (key == id) return input;
        return nullptr;
    }

    std::vector<MarkupElement> drawn;
    std::vector<std::pair<std::string, std::shared_ptr<Input>>> inputs;
    std::vector<std::shared_ptr<Button>> buttons;
    /// Names of the objects the custom-element hook gave, "" for none.
    std::vector<std::string> customMade;
    int clears = 0;
    int prepared = 0;
    int rebuilt = 0;

  private:
    // Records the element before its children, so `drawn` and `buttons` follow the order of the
    // markup at any depth. The new input or button goes both into the drawer's own list and into
    // the content handed back to the caller.
    void Add(const MarkupElement& element, DrawnContent& content, const ClickHandler& onClick) {
        drawn.push_back(element);
        if (element.kind == MarkupKind::Input) {
            auto input = std::make_shared<Input>();
            inputs.emplace_back(element.inputId, input);
            content.AddInput(element.inputId, input);
        } else if (element.kind == MarkupKind::Button) {
            auto button = std::make_shared<Button>(element.text, element.action, onClick);
            buttons.push_back(button);
            content.buttons.push_back(button);
        }
        for (const auto& child : element.children) Add(child, content, onClick);
    }
};

/// One engine on a stepped clock with a canvas and a popup queue whose popup template draws
/// with a `RecordingDrawer`.
class PopupTest : public ::testing::Test {
  protected:
    PopupTest() : clock(std::make_shared<engine::ManualClock>()) {
        engine = std::make_unique<engine::Engine>(clock);
        drawer = std::make_shared<RecordingDrawer>();
        // The template captures this copy rather than the fixture, so it holds its own share of
        // the drawer and does not depend on the fixture still being there.
        auto sharedDrawer = drawer;
        engine::Templates::Register("TestPopup", [sharedDrawer](engine::GameObject& root) {
            root.AddComponent<ui::CanvasGroup>();
            auto* popup = root.AddComponent<ServerDrivenPopup>();
            popup->drawer = sharedDrawer;
            popup->contentContainer =
                &engine::GameObject::Create("Content", &root.transform())->transform();
            // Blur values are read in tests from the popup's blurMaterialInstance, which needs a
            // material to start from.
            popup->blurMaterial = std::make_shared<PopupMaterial>();
        });
        canvas = engine::GameObject::Create("Canvas");
        auto* queueObject = engine::GameObject::Create("PopupQueue");
        queue = queueObject->AddComponent<PopupQueueManager>();
        queue->popupPrefab = "TestPopup";
        queue->canvasTransform = &canvas->transform();
        engine->Step(0.05);
    }

    // Ends the engine while the clock and the drawer still exist. Left to the member order, the
    // drawer's share would be released first.
    ~PopupTest() override { engine.reset(); }

    // Null until the queue has made or found a popup, so queue something before using the result.
    ServerDrivenPopup* popup() { return queue->activePopupInstance.get(); }
    std::optional<std::string> shownId() { return queue->OpenPopupId(); }

    /// Frames of 0.05 s for that long.
    void Run(double seconds) {
        // The small tolerance keeps rounding in the summed 0.05 steps from adding a frame: 0.15
        // gives three steps, 0.1 gives two.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) engine->Step(0.05);
    }

    // std::nullopt leaves the id absent, while "" sets an empty one. The default content is plain
    // text without buttons, so such a popup is closed through Close().
    static PopupConfig Config(std::optional<std::string> id, const std::string& content = "x") {
        PopupConfig config;
        config.id = std::move(id);
        config.content = content;
        return config;
    }

    std::shared_ptr<engine::ManualClock> clock;
    // The member shares its name with the namespace. `engine::` still finds the namespace, since a
    // lookup before `::` ignores variables.
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<RecordingDrawer> drawer;
    engine::GameObject* canvas = nullptr;
    PopupQueueManager* queue = nullptr;
};

}  // namespace zoo::sdui::testing
