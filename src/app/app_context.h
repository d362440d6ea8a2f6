// What command bodies may reach besides their arguments: the application's event channel, its
// managed states and its resource folder.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/pending_file.h"

namespace quiva {

// Sends one event to every window and listener of the application. May be called from any
// thread; the window decides how it reaches its main loop.
using EventEmitter =
    std::function<void(const std::string& name, const nlohmann::ordered_json& payload)>;

// The process-wide states under the application's management: created once at start, alive
// until the process ends. Commands take the lock of each state themselves. The sign-in state
// joins this list with the sign-in commands.
struct ManagedStates {
  PendingFile pending_file;
};

struct AppContext {
  EventEmitter emit;
  ManagedStates& states;
  // The folder of the resources shipped with the application; empty when it is unknown.
  std::string resource_dir;
};

}  // namespace quiva
