/*
 * Creates print queues through the CUPS command line tools and reads jobs and destinations back
 * through libcups. The constructor makes a folder for printed output and takes a snapshot of the
 * lpoptions files; the destructor removes the queues recorded in queues_ and restores that
 * snapshot. An object must therefore exist before a test changes any lpoptions default. The job
 * queries are static and hold no state between calls.
 */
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

// Goes through the shell, so arguments are split and expanded there. The tool's output is
// discarded, and any status other than 0 throws with the command text.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

// Where libcups keeps lpoptions defaults: the system file, read first, and the user's own, which
// it reads after it and writes (also for root).
std::vector<std::filesystem::path> lpoptionsFiles() {
  const char* root = std::getenv("CUPS_SERVERROOT");
  std::vector<std::filesystem::path> files{std::string(root ? root : "/etc/cups") + "/lpoptions"};
  if (const char* home = std::getenv("HOME"))
    files.emplace_back(std::string(home) + "/.cups/lpoptions");
  return files;
}

// Nothing means the file could not be opened; an empty file gives an empty string. The destructor
// relies on this difference to choose between rewriting and removing.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CupsQueues::CupsQueues() {
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char pattern[] = "/tmp/tovra-cups-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // The scheduler writes the output files as its own user.
  chmod(dir_.c_str(), 0777);
  for (const auto& path : lpoptionsFiles()) {
    lpoptions_.push_back({path, std::filesystem::exists(path.parent_path()), readFile(path)});
  }
}

CupsQueues::~CupsQueues() {
  for (const auto& queue : queues_) {
    // Jobs are cancelled before their queue is deleted. Exit statuses are ignored here so that one
    // failure does not stop the rest of the cleanup.
    std::system(("cancel -a " + queue + " >/dev/null 2>&1").c_str());
    std::system(("lpadmin -x " + queue + " >/dev/null 2>&1").c_str());
  }
  // Put back exactly what we found: the files as they were, or no file (and no folder) where
  // there was none.
  std::error_code ignored;
  for (const auto& saved : lpoptions_) {
    if (saved.text) {
      // Written only when the content differs, which leaves an untouched file's timestamp alone.
      if (readFile(saved.path) != saved.text) std::ofstream(saved.path) << *saved.text;
      continue;
    }
    std::filesystem::remove(saved.path, ignored);
    // remove() deletes only an empty folder, so one that has since gained other files stays.
    if (!saved.folderExisted) std::filesystem::remove(saved.path.parent_path(), ignored);
  }
  std::filesystem::remove_all(dir_, ignored);
}

bool CupsQueues::schedulerRunning() {
  // The pipeline's status is that of grep, and "is not running" does not match the pattern.
  return std::system("lpstat -r 2>/dev/null | grep -q 'is running'") == 0;
}

// Label "Zebra" in process 4321 gives "TovraTestZebra4321". Repeating a label within one process
// gives the same name, and lpadmin then changes the existing queue. After -p, -E enables the queue
// and lets it accept jobs.
std::string CupsQueues::add(std::string_view label, std::string_view model) {
  auto name = "TovraTest" + std::string(label) + std::to_string(getpid());
  auto file = dir_ + "/" + name + ".out";
  run("lpadmin -p " + name + " -E -v file://" + file + " -m " + std::string(model));
  queues_.push_back(name);
  return name;
}

std::string CupsQueues::addWithDevice(std::string_view label, std::string_view model,
                                      std::string_view uri) {
  auto name = "TovraTest" + std::string(label) + std::to_string(getpid());
  run("lpadmin -p " + name + " -E -v " + std::string(uri) + " -m " + std::string(model));
  queues_.push_back(name);
  return name;
}

// Must build the same path as add(), which passes it to lpadmin as the device.
std::string CupsQueues::outputFile(const std::string& queue) const {
  return dir_ + "/" + queue + ".out";
}

void CupsQueues::command(std::string_view tool, const std::string& queue) const {
  run(std::string(tool) + " " + queue);
}

// Returns nothing only when no response arrives. Attributes absent from a response keep their
// defaults, so a state of 0 means the scheduler reported none.
std::optional<JobRecord> CupsQueues::job(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  auto uri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // cupsDoRequest frees the request, so only the response is left to delete.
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
  // IPP_TAG_ZERO matches any value type, as media may come as a keyword or a name.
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

std::vector<int> CupsQueues::jobs(const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  auto uri = "ipp://localhost/printers/" + queue;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  // Without "all" the scheduler lists only jobs that have not completed.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-id");
  std::vector<int> ids;
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  for (auto* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a;
       a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
    ids.push_back(ippGetInteger(a, 0));
  }
  ippDelete(response);
  return ids;
}

std::optional<std::string> CupsQueues::userDefault() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::optional<std::string> name;
  // The name is copied out before cupsFreeDests releases the list.
  if (auto* dest = cupsGetDest(nullptr, nullptr, count, dests)) name = dest->name;
  cupsFreeDests(count, dests);
  return name;
}

std::optional<JobRecord> CupsQueues::jobWhenEnded(int jobId, std::chrono::seconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    auto record = job(jobId);
    // Ended states sort last in ipp_jstate_t: cancelled 7, aborted 8, completed 9. A processing
    // job (5) or a missing state (0) keeps the loop polling.
    if (record && record->state >= IPP_JSTATE_CANCELED) return record;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace tovra::testing
