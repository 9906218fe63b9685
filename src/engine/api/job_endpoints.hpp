// The job routes: a job's status, a wait for its end, and its cancellation.
#pragma once

#include <chrono>
#include <cstddef>

#include "engine/http/router.hpp"

namespace tovra::api {

struct JobRouteSettings {
  // Waits for a job's end that may run at one time; a wait beyond them answers at once.
  std::size_t maxWaits = 32;
  // How often a wait asks the printing host again.
  std::chrono::milliseconds pollInterval{500};

  // The defaults, with maxWaits from TOVRA_MAX_JOB_WAITS (a whole number from 1 up; anything
  // else is a "WARNING - " line on standard error and the default).
  static JobRouteSettings fromEnvironment();
};

// Registers GET "/v1/jobs/{id}" (with "?wait=done&timeout=N") and POST "/v1/jobs/{id}/cancel".
void addJobRoutes(http::Router& router, JobRouteSettings settings = {});

}  // namespace tovra::api
