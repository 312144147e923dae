/*
 * Checks that an address is a web address and passes it to the desktop's opener through two forks.
 * The client waits only for the first child, which exits at once, while the second runs the opener
 * unattended. A true result therefore does not tell whether a browser appeared.
 */
#include "platform/open_url.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "engine/log.h"

namespace zoo::platform {

bool IsWebUrl(const std::string& url) {
    std::string lower(url.size(), '\0');
    std::transform(url.begin(), url.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t rest = 0;
    if (lower.rfind("http://", 0) == 0) {
        rest = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        rest = 8;
    } else {
        return false;
    }
    if (rest >= url.size() || url[rest] == '/') return false;
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

bool OpenURL(const std::string& url) {
    if (!IsWebUrl(url)) {
        engine::Log::Warning("[Application] Not opening a non-web address in the browser.");
        return false;
    }
    // Everything the children need is prepared before the fork.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = ::fork();
    if (child < 0) {
        engine::Log::Warning("[Application] Could not start xdg-open.");
        return false;
    }
    if (child == 0) {
        // The grandchild runs the opener; init reaps it, so the client never waits for it.
        ::setsid();
        // The children leave with _exit so that the client's exit handlers and copied output
        // buffers do not run a second time.
        if (::fork() == 0) {
            ::execvp(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace zoo::platform
