// The engine as every mode runs it, with its settings from the environment.
#pragma once

#include "engine/api/print_service.hpp"

namespace tovra::app {

// The key gate, the download limits, the printing host and its bounds, the request body limit.
// Missing and bad settings are reported once, now, rather than at the first request.
api::ServiceSetup prepareEngine();

}  // namespace tovra::app
