// Which print jobs this agent submitted: the ids of the last jobs of each printer, kept in a small
// file so that they survive a restart. Only these jobs may be cancelled through the API, and only
// their names are shown.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::printing {

class SubmittedJobs {
 public:
  // Jobs kept per printer: an older one is forgotten when a newer one joins.
  static constexpr std::size_t kDefaultPerPrinter = 10'000;

  // In memory only: nothing survives the process.
  explicit SubmittedJobs(std::size_t perPrinter = kDefaultPerPrinter);
  // Kept in `file` as well: read now (a missing file is an empty list; unreadable lines are
  // skipped), and written as jobs are added. The folder is made when the first job is written.
  SubmittedJobs(std::filesystem::path file, std::size_t perPrinter = kDefaultPerPrinter);

  // Notes job `id` as submitted to `printer`. A failure to write the file is reported once as a
  // "WARNING - " line on standard error; the job is still known to this process.
  void add(std::int64_t id, std::string_view printer);

  // The printer of job `id` when this agent submitted it.
  std::optional<std::string> printerOf(std::int64_t id) const;

 private:
  void remember(std::int64_t id, std::string printer);
  void load();
  void append(std::int64_t id, std::string_view printer);
  void rewrite();
  void warnOnce(const std::string& what);

  std::size_t perPrinter_;
  std::optional<std::filesystem::path> file_;
  std::map<std::int64_t, std::string> printers_;
  std::map<std::string, std::deque<std::int64_t>, std::less<>> order_;
  // Lines in the file beyond the jobs kept: the file is written anew when they pile up.
  std::size_t staleLines_ = 0;
  bool warned_ = false;
};

// The process-wide list that the printer bridge adds to; in memory until one is installed.
std::shared_ptr<SubmittedJobs> submittedJobs();

// Installs `jobs` (null: a fresh list in memory) and returns the one installed before. Called at
// start-up, before the service loop runs, and by tests.
std::shared_ptr<SubmittedJobs> installSubmittedJobs(std::shared_ptr<SubmittedJobs> jobs);

}  // namespace tovra::printing
