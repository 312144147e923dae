// The edge functions behind the menu's screens: the shop's page with its purchases, and the
// tutorial's end. The hosted functions are the backend's own; these keep the same
// replies so that the client can be played against the stand-in.
#include <string>

#include "standin/backend_model.h"

namespace zoo::standin {

using Json = BackendModel::Json;

namespace {

// The item doubles as the key: the shop puts it in the button's payload and the purchase looks it
// up by the same text.
struct GemPack {
    const char* item;
    int gems;
    const char* label;
};
const GemPack kGemPacks[] = {{"gems_small", 50, "Pouch of gems"},
                             {"gems_large", 200, "Chest of gems"}};

// The id is bare. Buttons and purchases add the prefix "emote_", while "unlocked_emotes" stores
// the id without it, so "emote_gg" is bought and "gg" is saved.
struct EmoteOffer {
    const char* id;
    int price;
};
const EmoteOffer kEmoteOffers[] = {{"cool", 40}, {"love", 40}, {"gg", 60}, {"sleepy", 60}};

constexpr const char* kTutorialCompleted = "completed";

/// A button whose click asks "shop-purchase" for the item.
std::string BuyButton(const std::string& item, const std::string& inside) {
    // The item goes unescaped into JSON inside a single-quoted attribute, so it must hold no
    // quotes or backslashes. Callers build it from the tables above.
    return "<Button width='300' height='340' action='{\"type\":\"invoke_function\","
           "\"functionName\":\"shop-purchase\",\"payload\":{\"item\":\"" +
           item + "\"}}'>" + inside + "</Button>";
}

/// A heading in the text's own size tag, escaped: the markup around it is XML.
std::string Heading(int size, const std::string& title) {
    return "&lt;size=" + std::to_string(size) + "&gt;<b>" + title + "</b>&lt;/size&gt;";
}

// Has the same three keys as the shop's page; the id tells the client which outcome it got.
Json Popup(const std::string& id, const std::string& content) {
    return Json{{"id", id}, {"template", "notice"}, {"content", content}};
}

std::string Notice(const std::string& title, const std::string& text) {
    return "<b>" + title + "</b>\n" + text + "\n<Button action='{\"type\":\"close\"}'>OK</Button>";
}

// A null row or a value that is not an array owns nothing, and entries that are not strings are
// passed over.
bool Owns(const Json* emotes, const std::string& id) {
    if (!emotes || !(*emotes)["unlocked_emotes"].is_array()) return false;
    for (const auto& owned : (*emotes)["unlocked_emotes"])
        if (owned.is_string() && owned.get<std::string>() == id) return true;
    return false;
}

// A null row or a value that is not an integer counts as 0 gems.
int Gems(const Json* profile) {
    return profile && (*profile)["gems"].is_number_integer() ? (*profile)["gems"].get<int>() : 0;
}

}  // namespace

// None of these is in kEmoteOffers, so a player with just the starters is still offered every
// emote for sale.
Json StarterEmotes() {
    return Json::array({"angry", "happy", "laugh", "sad"});
}

// The pointer leads into the table's own array, so writes through it change the stored row. Use it
// before rows are added, removed or replaced. An unknown table gains an empty entry here and
// yields nullptr.
Json* BackendModel::RowOf(const std::string& table, const std::string& id) {
    for (auto& row : tables[table])
        if (row.is_object() && row.value("id", std::string()) == id) return &row;
    return nullptr;
}

// Answers 200 without a valid user too: the sign-in text then takes the place of the balance, and
// the offers are still listed.
Reply BackendModel::HandleShop(const RecordedRequest& request) {
    std::optional<std::string> user = BearerUser(request);
    Json* profile = user ? RowOf("profiles", *user) : nullptr;
    Json* emotes = user ? RowOf("emotes", *user) : nullptr;

    std::string page = user ? "You have " + std::to_string(Gems(profile)) + " gems."
                            : std::string("Sign in to buy.");
    page += "\n" + Heading(60, "Gems") + "<Grid>";
    for (const GemPack& pack : kGemPacks)
        page +=
            BuyButton(pack.item, "<Image id='Gem' quantity='x" + std::to_string(pack.gems) +
                                     "' width='160' height='160'/>" + pack.label + "\n<b>Free</b>");
    page += "</Grid>" + Heading(60, "Emotes") + "<Grid>";
    for (const EmoteOffer& offer : kEmoteOffers) {
        // With no emotes row nothing counts as owned, so an anonymous visitor sees the whole list.
        if (Owns(emotes, offer.id)) continue;
        page += BuyButton(std::string("emote_") + offer.id,
                          std::string("<CustomPrefab id='emote_") + offer.id + "'/>" + offer.id +
                              "\n<b>" + std::to_string(offer.price) + " gems</b>");
    }
    page += "</Grid>";
    return Reply::Json(200, Json{{"id", "shop"}, {"template", "shop"}, {"content", page}});
}

// Tries the item against the packs, then the emotes, and edits the player's rows in place, so the
// next shop page shows the result. A user without a profile row gets the same 401 as a caller
// without a valid token.
Reply BackendModel::HandleShopPurchase(const RecordedRequest& request) {
    std::optional<std::string> user = BearerUser(request);
    Json* profile = user ? RowOf("profiles", *user) : nullptr;
    if (!profile) return Reply::Text(401, "Sign in to buy.");
    // Parsing without exceptions yields a discarded value for a malformed body. That, a missing
    // item or one that is not a string leaves the name empty, which matches nothing and ends in
    // the 400 below.
    Json body = Json::parse(request.body, nullptr, false);
    std::string item = body.is_object() && body["item"].is_string()
                           ? body["item"].get<std::string>()
                           : std::string();
    // Packs cost nothing and can be taken again: with 30 gems, "gems_small" leaves 80.
    for (const GemPack& pack : kGemPacks) {
        if (item != pack.item) continue;
        (*profile)["gems"] = Gems(profile) + pack.gems;
        return Reply::Json(
            200, Popup("bought_" + item, Notice("Gems added", "+" + std::to_string(pack.gems) +
                                                                  " <Image id='Gem'/>")));
    }
    for (const EmoteOffer& offer : kEmoteOffers) {
        if (item != std::string("emote_") + offer.id) continue;
        Json* emotes = RowOf("emotes", *user);
        if (!emotes) return Reply::Text(404, "No emote collection for this player.");
        // Checked before the balance, so a repeated purchase charges nothing and says so even to a
        // player who is out of gems.
        if (Owns(emotes, offer.id))
            return Reply::Json(200, Popup("owned_" + item, Notice("Already yours", offer.id)));
        // The exact price is enough: 40 gems buy "cool" and leave 0, while 39 get this popup. The
        // status stays 200, so the popup's id carries the refusal.
        if (Gems(profile) < offer.price)
            return Reply::Json(
                200, Popup("short_" + item, Notice("Not enough gems",
                                                   std::to_string(offer.price) + " gems needed.")));
        (*profile)["gems"] = Gems(profile) - offer.price;
        // push_back needs an array, so any other value is replaced by an empty one first.
        if (!(*emotes)["unlocked_emotes"].is_array()) (*emotes)["unlocked_emotes"] = Json::array();
        (*emotes)["unlocked_emotes"].push_back(offer.id);
        return Reply::Json(
            200, Popup("bought_" + item, Notice("New emote", "<CustomPrefab id='emote_" +
                                                                 std::string(offer.id) + "'/>")));
    }
    return Reply::Text(400, "Unknown item.");
}

// The request's body is not read. A caller without a profile gets the same reply, but nothing is
// stored.
Reply BackendModel::HandleTutorial(const RecordedRequest& request) {
    // The first story step is the tutorial's last stage: its call finishes the tutorial.
    std::optional<std::string> user = BearerUser(request);
    if (Json* profile = user ? RowOf("profiles", *user) : nullptr)
        (*profile)["tutorial_stage"] = kTutorialCompleted;
    return Reply::Json(200, Json{{"next_stage", kTutorialCompleted}});
}

}  // namespace zoo::standin
