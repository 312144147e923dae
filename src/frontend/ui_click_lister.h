#pragma once

#include "engine/component.h"

namespace zoo::frontend {

/// A tester's aid: while active, logs the names of the UI objects under each press of the
/// pointer, front-most first.
class UIClickLister : public engine::Component {
  public:
    bool active = false;

    void Update() override;
};

}  // namespace zoo::frontend
