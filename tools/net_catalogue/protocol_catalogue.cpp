/*
 * Documents the network protocol as Markdown by instantiating the real objects and asking them
 * what they synchronise. ProtocolCatalogue walks the registered templates and then the game scene,
 * listing each networked object's behaviours in order and collecting one section per behaviour
 * class. WithCatalogue splices that text between two marker lines of an existing document. The
 * text thus follows the registered code, and a change in field or component order shows up as a
 * changed document.
 */
#include "protocol_catalogue.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "match/game_scene.h"
#include "net/network_behaviour.h"
#include "net/network_identity.h"
#include "net/network_message.h"

namespace zoo::tools {

namespace {

// Typeid on a reference to a polymorphic object yields its most derived type, so a base reference
// still gives the concrete class. The namespace is cut off: a::b::Foo becomes Foo. Classes that
// differ only in namespace would share one name, and therefore one section.
std::string ClassName(const net::NetworkBehaviour& behaviour) {
    int status = 0;
    const char* mangled = typeid(behaviour).name();
    // The demangler allocates with malloc, so the buffer has to go back through free rather than
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 ? demangled.get() : mangled;
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

const char* KindText(net::NetworkCalls::Kind kind) {
    switch (kind) {
        case net::NetworkCalls::Kind::kCommand:
            return "command (client to server)";
        case net::NetworkCalls::Kind::kClientRpc:
            return "call to every observer";
        case net::NetworkCalls::Kind::kTargetRpc:
            return "call to one connection";
    }
    return "";
}

std::string Joined(const std::vector<std::string>& forms) {
    if (forms.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < forms.size(); ++i) out += (i ? ", " : "") + forms[i];
    return out;
}

// Reads the field table from the instance, but finds its calls by offering the behaviour to each
// registered entry; accepts decides whether the entry belongs to it.
std::string ClassSection(const net::NetworkBehaviour& behaviour) {
    std::ostringstream out;
    out << "#### `" << ClassName(behaviour) << "`\n\n";
    const auto& fields = behaviour.syncVars();
    if (fields.empty()) {
        out << "No synchronised fields.\n\n";
    } else {
        out << "| Dirty bit | Field | Form | Change hook |\n|---|---|---|---|\n";
        for (size_t i = 0; i < fields.size(); ++i) {
            // The bit follows the position in syncVars: the first field is 1, the fourth is 8.
            // Reordering the fields therefore changes the documented bits. The 64-bit one keeps
            // shifts past 31 valid.
            out << "| " << (uint64_t{1} << i) << " | `" << fields[i]->name() << "` | "
                << fields[i]->formName() << " | " << (fields[i]->hasHook() ? "yes" : "no")
                << " |\n";
        }
        out << "\n";
    }
    std::vector<const net::NetworkCalls::Entry*> calls;
    for (const auto* entry : net::NetworkCalls::All()) {
        if (entry->accepts(behaviour)) calls.push_back(entry);
    }
    if (calls.empty()) {
        out << "No commands or calls.\n\n";
    } else {
        out << "| Command or call | Id | Kind | Arguments in order |\n|---|---|---|---|\n";
        for (const auto* entry : calls) {
            out << "| `" << entry->name << "` | " << net::StableId(entry->name) << " | "
                << KindText(entry->kind)
                << (entry->delivery == net::NetworkCalls::Delivery::kNewestPerInterval
                        ? ", newest per interval"
                        : "")
                << " | " << Joined(entry->argumentForms) << " |\n";
        }
        out << "\n";
    }
    return out.str();
}

std::string BehaviourList(const net::NetworkIdentity& identity) {
    std::vector<std::string> names;
    for (auto* behaviour : identity.gameObject().GetComponents<net::NetworkBehaviour>()) {
        names.push_back("`" + ClassName(*behaviour) + "`");
    }
    return names.empty() ? "none" : Joined(names);
}

}  // namespace

// The engine must exist and the game scene be registered before templates are instantiated or the
// scene loaded. Console logging is switched off first and stays off afterwards.
std::string ProtocolCatalogue() {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    match::RegisterGameScene();

    // The map orders sections by class name, so the output does not depend on which object is met
    // first. A class found on several objects keeps its first section, since emplace ignores a key
    // already present.
    std::map<std::string, std::string> classes;  // one section per behaviour class
    std::ostringstream templates;
    templates << "### Templates\n\nA spawn names one of these; its payload holds the full form of "
                 "each behaviour, in this order.\n\n| Template | Networked behaviours in order "
                 "|\n|---|---|\n";
    for (const std::string& name : engine::Templates::Names()) {
        engine::GameObject* object = engine::Templates::Instantiate(name);
        auto* identity = object ? object->GetComponent<net::NetworkIdentity>() : nullptr;
        // Covers both a failed instantiation and a template without a network identity; neither
        // gets a row.
        if (identity == nullptr) continue;
        templates << "| `" << name << "` | " << BehaviourList(*identity) << " |\n";
        for (auto* behaviour : object->GetComponents<net::NetworkBehaviour>()) {
            classes.emplace(ClassName(*behaviour), ClassSection(*behaviour));
        }
    }

    std::ostringstream scene;
    engine::Scene* game =
        engine::SceneManager::LoadScene(match::kGameSceneName, engine::LoadSceneMode::Additive);
    scene << "### Objects authored in the scene \"" << match::kGameSceneName
          << "\"\n\nSpawned by scene id (high half: the hash of \"" << match::kGameSceneName
          << "\", low half: this index).\n\n| Index | Object | Networked behaviours in order "
             "|\n|---|---|---|\n";
    // If the scene does not load, its heading and table header are still written, with no rows
    // beneath.
    if (game != nullptr) {
        // Ids must be assigned before the loop reads them; the low 32 bits printed there are the
        // object's index in the scene.
        net::NetworkIdentity::AssignSceneIds(*game);
        for (auto* identity : game->FindObjectsOfType<net::NetworkIdentity>(true)) {
            scene << "| " << (identity->sceneId & 0xFFFFFFFFu) << " | `"
                  << identity->gameObject().name() << "` | " << BehaviourList(*identity) << " |\n";
            for (auto* behaviour : identity->gameObject().GetComponents<net::NetworkBehaviour>()) {
                classes.emplace(ClassName(*behaviour), ClassSection(*behaviour));
            }
        }
    }

    std::ostringstream out;
    out << templates.str() << "\n" << scene.str() << "\n### Networked behaviours\n\n";
    for (const auto& [name, section] : classes) out << section;
    return out.str();
}

// Replaces what lies between the markers and keeps the markers themselves, so running it again
// with the same catalogue gives the same document. A missing marker, or an end before the begin,
// yields nullopt and leaves the caller's text untouched.
std::optional<std::string> WithCatalogue(const std::string& document,
                                         const std::string& catalogue) {
    const size_t begin = document.find(kCatalogueBegin);
    const size_t end = document.find(kCatalogueEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) return std::nullopt;
    const size_t bodyStart = begin + kCatalogueBegin.size();
    return document.substr(0, bodyStart) + "\n\n" + catalogue + document.substr(end);
}

}  // namespace zoo::tools
