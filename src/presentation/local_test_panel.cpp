#include "presentation/local_test_panel.h"

#include <imgui.h>

#include <cfloat>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "hosting/zoovanta_network_manager.h"
#include "net/network_manager.h"

namespace zoo::presentation {

namespace {

using Manager = hosting::ZoovantaNetworkManager;

constexpr float kLabelWidth = 70.0f;
constexpr float kFieldWidth = 150.0f;
constexpr float kButtonHeight = 30.0f;

Manager* ActiveManager() {
    return dynamic_cast<Manager*>(net::NetworkManager::singleton);
}

/// Runs a button's operation after the GUI pass: starting a server or a client loads scenes and
/// opens sockets, which has no place in the middle of drawing.
void AfterThisPass(std::function<void(Manager&)> operation) {
    engine::Engine::Current()->Post([operation = std::move(operation)] {
        if (Manager* manager = ActiveManager()) operation(*manager);
    });
}

/// The heading is bold; the debug GUI's one font has no bold face, so the text is drawn twice,
/// one pixel apart.
void BoldText(const char* text) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted(text);
    ImGui::GetWindowDrawList()->AddText({at.x + 1.0f, at.y}, ImGui::GetColorU32(ImGuiCol_Text),
                                        text);
}

/// A label of the given width, then the row's control on the same line.
void RowLabel(const char* label) {
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(start + kLabelWidth);
}

int GrowString(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

/// A text field that edits `text` in place, of any length.
void StringField(const char* id, std::string& text) {
    ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                     GrowString, &text);
}

}  // namespace

std::unique_ptr<LocalTestPanel> LocalTestPanel::Attach(gfx::Display& display) {
    std::unique_ptr<gfx::DebugGui> gui = gfx::DebugGui::Attach(display);
    if (!gui) return nullptr;
    return std::unique_ptr<LocalTestPanel>(new LocalTestPanel(std::move(gui)));
}

LocalTestPanel::LocalTestPanel(std::unique_ptr<gfx::DebugGui> gui) : gui_(std::move(gui)) {
    panel_ = gui_->AddPanel([] {
        if (Manager* manager = ActiveManager()) Draw(*manager);
    });
}

LocalTestPanel::~LocalTestPanel() {
    gui_->RemovePanel(panel_);
}

void LocalTestPanel::Draw(Manager& manager) {
    if (!manager.ShowsLocalTestPanel()) return;
    ImGui::SetNextWindowPos({10.0f, 10.0f});
    ImGui::SetNextWindowSize({300.0f, 300.0f});
    ImGui::Begin(
        kWindow, nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    BoldText(kHeading);

    RowLabel("Player ID: ");
    ImGui::SetNextItemWidth(kFieldWidth);
    StringField("##PlayerId", manager.localPlayerId);

    ImGui::Checkbox("Play vs Bot locally", &manager.localPlayVsBot);
    if (manager.localPlayVsBot) {
        RowLabel("Bot Type: ");
        // The id after "###" stays the same while the label changes with the type.
        const std::string label = "< " + manager.localBotType + " >###BotType";
        if (ImGui::Button(label.c_str(), {kFieldWidth, 0.0f}))
            AfterThisPass([](Manager& m) { m.NextBotType(); });
    }

    if (ImGui::Button(kServerButton, {-FLT_MIN, kButtonHeight}))
        AfterThisPass([](Manager& m) { m.StartDedicatedServerOnly(); });
    if (ImGui::Button(kClientButton, {-FLT_MIN, kButtonHeight}))
        AfterThisPass([](Manager& m) { m.ConnectAsClient(); });
    ImGui::End();
}

}  // namespace zoo::presentation
