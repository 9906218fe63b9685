#include "app/engine_setup.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/api/auth_middleware.hpp"
#include "engine/api/endpoints.hpp"
#include "engine/api/job_endpoints.hpp"
#include "engine/keys/server_service.hpp"
#include "engine/printing/download_client.hpp"
#include "engine/printing/printing_channel.hpp"
#include "engine/printing/submitted_jobs.hpp"
#include "engine/settings/size_setting.hpp"
#include "engine/settings/whole_number.hpp"

#ifdef _WIN32
#include "hosts/win32/win32_host.hpp"
#else
#include "desktop/user_folders.hpp"
#include "hosts/cups/cups_host.hpp"
#endif

namespace tovra::app {
namespace {

std::shared_ptr<printing::PrintingChannel> makeHost() {
#ifdef _WIN32
  return hosts::win32::makeWin32Host(hosts::HostLimits::fromEnvironment());
#else
  return hosts::cups::makeCupsHost(hosts::cups::CupsHostOptions::fromEnvironment());
#endif
}

// The list of jobs this agent submitted: in TOVRA_STATE_DIR when it is set, else in the user's
// state folder; in memory only when there is none.
std::shared_ptr<printing::SubmittedJobs> submittedJobsFile() {
  std::optional<std::filesystem::path> folder;
  if (const char* dir = std::getenv("TOVRA_STATE_DIR"); dir && *dir) {
    folder = dir;
  } else {
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
      folder = std::filesystem::path(local) / "Tovra";
#else
    folder = desktop::stateFolder();
#endif
  }
  if (!folder) return std::make_shared<printing::SubmittedJobs>();
  return std::make_shared<printing::SubmittedJobs>(*folder / "submitted-jobs");
}

// Connections the service keeps open unless TOVRA_MAX_CONNECTIONS says otherwise: 4096, or fewer
// where the descriptor limit would leave fewer than 256 descriptors for downloads, account calls,
// printing and files (never fewer than half of them). Windows sets sockets no such limit.
std::uint64_t defaultConnectionLimit() {
  constexpr std::uint64_t kDefault = 4096;
#ifndef _WIN32
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t descriptors = limit.rlim_cur;
    const std::uint64_t left = descriptors - std::min<std::uint64_t>(descriptors, 256);
    return std::max<std::uint64_t>(1, std::min(kDefault, std::max(descriptors / 2, left)));
  }
#endif
  return kDefault;
}

}  // namespace

api::ServiceSetup prepareEngine() {
  keys::serverService();
  api::ServiceSetup setup;
  setup.downloads = printing::downloadSettingsFromEnvironment();
  printing::installChannel(makeHost());
  printing::installSubmittedJobs(submittedJobsFile());

  setup.addRoutes = [downloads = setup.downloads,
                     jobs = api::JobRouteSettings::fromEnvironment()](http::Router& router) {
    api::addServiceRoutes(router, downloads);
    api::addJobRoutes(router, jobs);
  };
  setup.gate = api::authMiddleware();
  setup.limits.bodyLimit = settings::megabytesFromEnvironment("TOVRA_MAX_BODY_MB", 128);
  constexpr std::uint64_t kMostConnections = 1'000'000;
  setup.limits.connectionLimit = settings::wholeNumberFromEnvironment(
      {.name = "TOVRA_MAX_CONNECTIONS",
       .fallback = defaultConnectionLimit(),
       .most = kMostConnections},
      "WARNING - TOVRA_MAX_CONNECTIONS is not a whole number from 1 to " +
          std::to_string(kMostConnections) + "; the default applies.");
  return setup;
}

}  // namespace tovra::app
