#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/stand_in.h"

namespace zoo::standin {

/// The emotes every new player owns.
nlohmann::ordered_json StarterEmotes();

/// The in-memory backend behind the stand-in's sockets. Not thread-safe: the stand-in calls it
/// under its own lock.
class BackendModel {
  public:
    using Json = nlohmann::ordered_json;

    explicit BackendModel(StandInOptions options);

    Reply Handle(const RecordedRequest& request);

    struct User {
        std::string id;
        std::string email;
        std::string password;
        Json metadata = Json::object();
        std::string createdAt;
        std::string lastSignInAt;
    };
    struct StoredObject {
        std::string bytes;
        std::string contentType;
        std::string createdAt;
        std::string updatedAt;
    };
    struct Bucket {
        std::string id;
        bool isPublic = false;
        std::string createdAt;
        std::string updatedAt;
        std::map<std::string, StoredObject> objects;
    };

    StandInOptions options;
    std::vector<User> users;
    std::map<std::string, std::string> accessTokens;   // token -> user id
    std::map<std::string, std::string> refreshTokens;  // token -> user id
    std::map<std::string, std::string> otps;           // e-mail -> code
    SignUpReplyForm signUpForm = SignUpReplyForm::TopLevel;
    std::map<std::string, Json> tables;  // name -> array of rows
    std::map<std::string, Reply> rpcs;
    std::map<std::string, Reply> functionReplies;
    Json rooms = Json::object();
    std::string joinQueueBot;
    /// When each room's lone PLAYER1 was seated by "join-queue".
    std::map<std::string, std::chrono::steady_clock::time_point> waitingSince;
    std::map<std::string, Bucket> buckets;
    std::vector<std::string> generatedNames;

    User* FindUserByEmail(const std::string& email);
    User* FindUserById(const std::string& id);
    User& CreateUser(const std::string& email, const std::string& password, const Json& metadata);
    IssuedSession Issue(User& user);
    Json UserJson(const User& user) const;
    Json SessionJson(const IssuedSession& session);
    void SetVersionData(const Json& config);

  private:
    std::string NewToken(const std::string& userId);
    std::string NewId();
    std::optional<std::string> BearerUser(const RecordedRequest& request) const;
    std::optional<Reply> CheckKeys(const RecordedRequest& request) const;
    std::optional<Reply> CheckFunctionJwt(const RecordedRequest& request,
                                          const std::string& name) const;

    Reply HandleAuth(const RecordedRequest& request, const std::string& rest);
    Reply HandleRest(const RecordedRequest& request, const std::string& rest);
    Reply HandleFunction(const RecordedRequest& request, const std::string& name);
    Reply HandleServerMatch(const Json& body);
    Reply HandleJoinQueue(const RecordedRequest& request);
    /// Gives rooms whose PLAYER1 waited longer than `botAfterSeconds` the fallback bot.
    void SeatFallbackBots();
    Reply HandleBindGuest(const RecordedRequest& request);
    Reply HandleTestingKeys();
    // The menu's functions (menu_functions.cpp): the shop's page and purchases, the tutorial.
    Reply HandleShop(const RecordedRequest& request);
    Reply HandleShopPurchase(const RecordedRequest& request);
    Reply HandleTutorial(const RecordedRequest& request);
    /// The row of a table whose "id" is this one; nullptr when there is none.
    Json* RowOf(const std::string& table, const std::string& id);
    Reply HandleStorage(const RecordedRequest& request, const std::string& rest);
    Reply HandleGeneratedNames(const RecordedRequest& request);

    std::mt19937_64 random_;
    long counter_ = 0;
};

}  // namespace zoo::standin
