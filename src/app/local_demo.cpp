#include "app/local_demo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zoo::app {

namespace {

namespace fs = std::filesystem;

// The handler only sets this flag, which is among the few things a signal handler may do; the main
// loop polls it.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

/// A program of this build tree: beside the executable's build root, or named by `variable`.
fs::path Sibling(const char* variable, const fs::path& relative) {
    // A variable that is set but empty counts as unset.
    if (const char* set = std::getenv(variable); set != nullptr && *set != '\0') return set;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The first parent drops the file name, the next two drop directories: /b/x/y/prog gives /b.
    // If the link cannot be read, the result is just `relative`, looked up from the working
    // directory.
    return self.parent_path().parent_path().parent_path() / relative;
}

// A pid of -1 means the process did not start or was already stopped.
struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of its stdout, when piped
};

/// Starts `args` with `environment`; its stdout goes to `outFile` (a path), to a pipe when
/// `outFile` is empty and `pipeOut`, or to ours.
Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& outFile, bool pipeOut) {
    Child child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (!outFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // File actions run in the order they are added, so stderr is pointed at the file only once
        // stdout is.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (pipeOut && ::pipe(fds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    // These pointers lead into the caller's strings, which stay alive through the spawn. argv[0]
    // is used as a path, without a PATH search.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or ReadLine would never see end of file if the child
    // dies without printing.
    if (fds[1] >= 0) ::close(fds[1]);
    child.output = fds[0];
    return child;
}

// Reads byte by byte so nothing after the newline is consumed. Blocks until a newline, end of file
// or an error, and returns what it has by then.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

// waitpid gives 0 only while the child still runs. The pid check comes first because waitpid takes
// -1 to mean any child.
bool Running(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// Asks the child to end and blocks until it has. Clearing the pid makes a second call do nothing.
void Stop(Child& child) {
    if (child.pid <= 0) return;
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.pid = -1;
}

}  // namespace

int RunLocalDemo() {
    const fs::path standin = Sibling("ZOOVANTA_STANDIN", "tools/standin/zoovanta-standin");
    const fs::path loadgen = Sibling("ZOOVANTA_LOADGEN", "bench/load_generator/zoovanta-loadgen");
    // Checked before anything is started, so returning here leaves no process behind.
    for (const auto& program : {standin, loadgen}) {
        if (!fs::exists(program)) {
            std::fprintf(stderr, "zoovanta: %s is missing; build it (./scripts/run.sh does)\n",
                         program.c_str());
            return 1;
        }
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    const std::string anonKey = "sb_publishable_standin_anon";
    const std::string serviceKey = "sb_secret_standin_service";

    // A lone player is given a bot after a few seconds, so an odd client still plays.
    Child backend = Spawn({standin.string(), "--bot-after", "5"}, environment, "", true);
    const std::string url = backend.pid > 0 ? ReadLine(backend.output) : "";
    // With a start position of 0, rfind matches only at the front. A failed start leaves the URL
    // empty and ends here too.
    if (url.rfind("http://", 0) != 0) {
        std::fprintf(stderr, "zoovanta: the backend stand-in did not start\n");
        Stop(backend);
        return 1;
    }
    const fs::path serverLog = fs::temp_directory_path() / "zoovanta-server.log";
    std::vector<std::string> serverEnvironment = environment;
    for (const std::string& setting :
         {"key=" + serviceKey, "SUPABASE_URL=" + url, "SUPABASE_ANON_KEY=" + anonKey,
          std::string("IP_ADDRESS=127.0.0.1"), std::string("INTERNAL_PORT=0"),
          std::string("BIND_ADDRESS=127.0.0.1")}) {
        serverEnvironment.push_back(setting);
    }
    std::error_code ec;
    Child server = Spawn({fs::read_symlink("/proc/self/exe", ec).string()}, serverEnvironment,
                         serverLog.string(), false);
    std::printf("zoovanta: backend stand-in at %s, dedicated server logging to %s\n", url.c_str(),
                serverLog.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Child players = Spawn({loadgen.string(), "--backend", url, "--anon-key", anonKey, "--clients",
                           "3", "--server-pid", std::to_string(server.pid)},
                          environment, "", false);
    std::printf("zoovanta: three protocol clients are playing; Ctrl-C stops everything\n");
    std::fflush(stdout);
    int code = 0;
    while (g_stop == 0) {
        if (!Running(server.pid) || !Running(players.pid) || !Running(backend.pid)) {
            std::fprintf(stderr, "zoovanta: a process of the demo ended; stopping\n");
            code = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Each process stops before the ones it depends on. The backend's pipe is closed only after it
    // has ended, so a late write cannot hit a closed pipe.
    Stop(players);
    Stop(server);
    Stop(backend);
    if (backend.output >= 0) ::close(backend.output);
    std::printf("zoovanta: stopped\n");
    return code;
}

}  // namespace zoo::app
