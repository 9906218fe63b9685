#include "engine/printing/submitted_jobs.hpp"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "engine/log/console.hpp"
#include "engine/settings/whole_number.hpp"

namespace tovra::printing {

// The file holds one job a line, "<id> <printer>", oldest first. Lines are appended as jobs are
// added; once the forgotten ones outnumber the kept ones the file is written anew.

SubmittedJobs::SubmittedJobs(std::size_t perPrinter) : perPrinter_(perPrinter) {}

SubmittedJobs::SubmittedJobs(std::filesystem::path file, std::size_t perPrinter)
    : perPrinter_(perPrinter), file_(std::move(file)) {
  load();
}

void SubmittedJobs::add(std::int64_t id, std::string_view printer) {
  if (id <= 0) return;
  remember(id, std::string(printer));
  if (!file_) return;
  if (staleLines_ > printers_.size())
    rewrite();
  else
    append(id, printer);
}

std::optional<std::string> SubmittedJobs::printerOf(std::int64_t id) const {
  auto it = printers_.find(id);
  if (it == printers_.end()) return std::nullopt;
  return it->second;
}

void SubmittedJobs::remember(std::int64_t id, std::string printer) {
  if (auto it = printers_.find(id); it != printers_.end()) {
    // A scheduler that was reset hands out ids again: the newer job counts.
    auto& older = order_[it->second];
    std::erase(older, id);
    printers_.erase(it);
    ++staleLines_;
  }
  auto& jobs = order_[printer];
  jobs.push_back(id);
  printers_.emplace(id, std::move(printer));
  if (jobs.size() > perPrinter_) {
    printers_.erase(jobs.front());
    jobs.pop_front();
    ++staleLines_;
  }
}

void SubmittedJobs::load() {
  std::ifstream in(*file_);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos || space + 1 == line.size()) continue;
    const auto id = settings::parseWholeNumber(std::string_view(line).substr(0, space),
                                               std::numeric_limits<std::int64_t>::max());
    if (!id) continue;
    remember(static_cast<std::int64_t>(*id), line.substr(space + 1));
  }
}

void SubmittedJobs::append(std::int64_t id, std::string_view printer) {
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  std::ofstream out(*file_, std::ios::app);
  out << id << ' ' << printer << '\n';
  out.flush();
  if (!out) warnOnce("cannot be written");
}

void SubmittedJobs::rewrite() {
  // Written beside the file and moved over it, so that a crash leaves the old list or the new.
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  auto next = *file_;
  next += ".new";
  {
    std::ofstream out(next, std::ios::trunc);
    for (const auto& [printer, jobs] : order_) {
      for (auto id : jobs)
        out << id << ' ' << printer << '\n';
    }
    out.flush();
    if (!out) return warnOnce("cannot be written");
  }
  std::filesystem::rename(next, *file_, ec);
  if (ec) return warnOnce("cannot be replaced");
  staleLines_ = 0;
}

void SubmittedJobs::warnOnce(const std::string& what) {
  if (std::exchange(warned_, true)) return;
  log::errorLine(
      fmt::format("WARNING - The list of submitted jobs {} ({}): jobs of this run are "
                  "known until it ends.",
                  what, file_->string()));
}

namespace {

std::shared_ptr<SubmittedJobs>& installed() {
  static std::shared_ptr<SubmittedJobs> jobs = std::make_shared<SubmittedJobs>();
  return jobs;
}

}  // namespace

std::shared_ptr<SubmittedJobs> submittedJobs() {
  return installed();
}

std::shared_ptr<SubmittedJobs> installSubmittedJobs(std::shared_ptr<SubmittedJobs> jobs) {
  if (!jobs) jobs = std::make_shared<SubmittedJobs>();
  return std::exchange(installed(), std::move(jobs));
}

}  // namespace tovra::printing
