#pragma once

#include "engine/component.h"

namespace zoo::presentation {

/// The show-and-hide panel base: a panel whose object carries a canvas group, shown or hidden
/// through one virtual operation.
class CanvasGroupManager : public engine::Component {
  public:
    /// At once: alpha 1 with its controls on and catching pointer hits, or alpha 0 with both
    /// off. A panel without a canvas group logs an error and stays as it is.
    virtual void Set(bool enabled);
};

}  // namespace zoo::presentation
