#include "support/cups_queues.hpp"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tovra::testing {
namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

std::string lpoptionsFile() {
  // libcups keeps root's defaults in the server's own lpoptions, everyone else's at home.
  if (getuid() == 0) {
    const char* root = std::getenv("CUPS_SERVERROOT");
    return std::string(root ? root : "/etc/cups") + "/lpoptions";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.cups/lpoptions";
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CupsQueues::CupsQueues() : lpoptionsPath_(lpoptionsFile()) {
  char pattern[] = "/tmp/tovra-cups-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // The scheduler writes the output files as its own user.
  chmod(dir_.c_str(), 0777);
  savedLpoptions_ = readFile(lpoptionsPath_);
}

CupsQueues::~CupsQueues() {
  for (const auto& queue : queues_) {
    std::system(("cancel -a " + queue + " >/dev/null 2>&1").c_str());
    std::system(("lpadmin -x " + queue + " >/dev/null 2>&1").c_str());
  }
  if (savedLpoptions_) {
    std::ofstream(lpoptionsPath_) << *savedLpoptions_;
  } else {
    std::filesystem::remove(lpoptionsPath_);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool CupsQueues::schedulerRunning() {
  return std::system("lpstat -r 2>/dev/null | grep -q 'is running'") == 0;
}

std::string CupsQueues::add(std::string_view label, std::string_view model) {
  auto name = "TovraTest" + std::string(label) + std::to_string(getpid());
  auto file = dir_ + "/" + name + ".out";
  run("lpadmin -p " + name + " -E -v file://" + file + " -m " + std::string(model));
  queues_.push_back(name);
  return name;
}

std::string CupsQueues::outputFile(const std::string& queue) const {
  return dir_ + "/" + queue + ".out";
}

void CupsQueues::command(std::string_view tool, const std::string& queue) const {
  run(std::string(tool) + " " + queue);
}

std::optional<JobRecord> CupsQueues::job(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  auto uri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (!response) return std::nullopt;
  JobRecord record;
  char text[1024];
  if (auto* a = ippFindAttribute(response, "job-name", IPP_TAG_NAME)) {
    record.name = ippGetString(a, 0, nullptr);
  }
  if (auto* a = ippFindAttribute(response, "copies", IPP_TAG_INTEGER)) {
    record.copies = ippGetInteger(a, 0);
  }
  if (auto* a = ippFindAttribute(response, "media", IPP_TAG_ZERO)) {
    ippAttributeString(a, text, sizeof text);
    record.media = text;
  }
  if (auto* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
    record.state = ippGetInteger(a, 0);
  }
  if (auto* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
    ippAttributeString(a, text, sizeof text);
    record.stateReasons = text;
  }
  ippDelete(response);
  return record;
}

std::optional<JobRecord> CupsQueues::jobWhenEnded(int jobId, std::chrono::seconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    auto record = job(jobId);
    if (record && record->state >= IPP_JSTATE_CANCELED) return record;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace tovra::testing
