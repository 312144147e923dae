/*
 * Numbers each Object from a process-wide atomic counter starting at 1.
 */
#include "engine/object.h"

#include <atomic>

namespace zoo::engine {

namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

}  // namespace zoo::engine
