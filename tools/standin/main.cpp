// Runs the backend stand-in by hand: prints its base URL, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "standin/stand_in.h"

namespace {

// Goes to stderr, because stdout carries nothing but the base URL.
void Usage() {
    std::cerr << "usage: zoovanta-standin [--port N] [--anon-key K] [--service-key K] "
                 "[--enforce-keys] [--verify-function-jwt] [--no-verify-jwt FUNCTION]... "
                 "[--user EMAIL:PASSWORD]... [--room GAMEID=HOST:PORT]... [--bot-after SECONDS] "
                 "[--delay PATH=MILLISECONDS]... [--profile-trophies N]\n";
}

}  // namespace

int main(int argc, char** argv) {
    zoo::standin::StandInOptions options;
    std::vector<std::pair<std::string, std::string>> users, rooms, delays;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the value after the current flag and moves i onto it, so the loop does not read
        // that value as a flag. A flag at the end of the line has no value and ends the program
        // with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            options.port = static_cast<unsigned short>(std::stoi(next()));
        } else if (arg == "--anon-key") {
            options.anonKey = next();
        } else if (arg == "--service-key") {
            options.serviceKey = next();
        } else if (arg == "--profile-trophies") {
            options.newProfileTrophies = std::stoi(next());
        } else if (arg == "--bot-after") {
            options.botAfterSeconds = std::stod(next());
        } else if (arg == "--enforce-keys") {
            options.enforceKeys = true;
        } else if (arg == "--verify-function-jwt") {
            options.verifyFunctionJwt = true;
        } else if (arg == "--no-verify-jwt") {
            options.functionsWithoutJwtCheck.push_back(next());
        } else if (arg == "--user" || arg == "--room" || arg == "--delay") {
            std::string value = next();
            size_t cut = value.find(arg == "--user" ? ':' : '=');
            if (cut == std::string::npos) {
                Usage();
                return 2;
            }
            (arg == "--user"   ? users
             : arg == "--room" ? rooms
                               : delays)
                .emplace_back(value.substr(0, cut), value.substr(cut + 1));
        } else {
            Usage();
            return 2;
        }
    }

    // Block the signals before the server thread starts so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zoo::standin::StandIn standIn(options);
    // The server is already listening here, but its URL is printed last, so a caller that waits
    // for the URL finds users, rooms and delays in place.
    for (const auto& [email, password] : users) {
        auto session = standIn.CreateUser(email, password);
        std::cerr << "user " << email << " id " << session.userId << "\n";
    }
    for (const auto& [gameId, address] : rooms)
        standIn.SetRoom(
            gameId,
            {{"IP_ADDRESS", address}, {"STATE", "0"}, {"PLAYER1", nullptr}, {"PLAYER2", nullptr}});
    // The empty method matches every method. "PATH=250" holds replies back for 250 ms while the
    // model still answers them.
    for (const auto& [path, milliseconds] : delays)
        standIn.AddFault({"", path}, zoo::standin::Fault::Delayed(std::stoi(milliseconds)));
    // The flush matters: the process blocks next, and a parent reading through a pipe would
    // otherwise not see the URL.
    std::cout << standIn.BaseUrl() << std::endl;

    int received = 0;
    // Returning from main afterwards destroys standIn, which stops and joins the I/O thread.
    sigwait(&signals, &received);
    return 0;
}
