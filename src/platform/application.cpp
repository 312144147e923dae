/*
 * Serves the version text built in through a macro as one shared string.
 */
#include "platform/application.h"

namespace zoo::platform {

const std::string& ApplicationVersion() {
    static const std::string version = ZOO_APPLICATION_VERSION;
    return version;
}

}  // namespace zoo::platform
