// CUPS queues for tests on the running scheduler: made with CUPS's bundled drivers and file
// devices, removed again (with the lpoptions defaults the tests change) when the object goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::testing {

inline constexpr std::string_view kZebraModel = "drv:///sample.drv/zebra.ppd";
inline constexpr std::string_view kPdfModel = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

// Attributes of one job as the scheduler reports them.
struct JobRecord {
  std::string name;
  int copies = 0;
  std::string media;
  int state = 0;  // ipp_jstate_t
  std::string stateReasons;
};

class CupsQueues {
 public:
  CupsQueues();
  ~CupsQueues();
  CupsQueues(const CupsQueues&) = delete;
  CupsQueues& operator=(const CupsQueues&) = delete;

  // True when a scheduler answers on the default server.
  static bool schedulerRunning();

  // Adds an enabled queue that prints into its own file; the name is unique to this run.
  std::string add(std::string_view label, std::string_view model);
  // The same with the device `uri` (say a file device on a path that cannot be written).
  std::string addWithDevice(std::string_view label, std::string_view model, std::string_view uri);
  std::string outputFile(const std::string& queue) const;

  // Runs a CUPS command line tool on one of our queues ("cupsdisable", "cupsreject", ...).
  void command(std::string_view tool, const std::string& queue) const;

  // The job's attributes once it has ended (completed, cancelled or aborted), or nothing when
  // it has not ended within `wait`.
  static std::optional<JobRecord> jobWhenEnded(int jobId, std::chrono::seconds wait);
  static std::optional<JobRecord> job(int jobId);

  // The ids of every job of `queue`, ended or not, oldest first.
  static std::vector<int> jobs(const std::string& queue);

  // The user's default destination as every CUPS program sees it (lpoptions applied).
  static std::optional<std::string> userDefault();

 private:
  std::string dir_;
  std::vector<std::string> queues_;
  struct SavedFile {
    std::filesystem::path path;
    bool folderExisted;
    std::optional<std::string> text;
  };
  std::vector<SavedFile> lpoptions_;
};

}  // namespace tovra::testing
