/*
 * Checks the record of which printer a print job went to: it survives being reopened from its
 * file, a successful print adds to it, and it goes on in memory when the file cannot be written.
 * The fixture gives the tests a scratch folder named after the process and removes it after each
 * one. The printing test uses a fake host and a record without a file, and puts the previously
 * installed record back at its end.
 */
#include "engine/printing/submitted_jobs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/printing/printer.hpp"
#include "support/console_capture.hpp"
#include "support/fake_printing_host.hpp"
#include "support/run_coroutine.hpp"

namespace tovra::printing {
namespace {

class SubmittedJobsTest : public ::testing::Test {
 protected:
  SubmittedJobsTest() { std::filesystem::create_directories(dir_); }
  ~SubmittedJobsTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("tovra-jobs-" + std::to_string(::getpid()));
  // The fixture creates dir_ alone, so the "state" folder has to be made by the code under test.
  // Built from dir_, this member must stay declared after it.
  std::filesystem::path file_ = dir_ / "state" / "submitted-jobs";
};

TEST_F(SubmittedJobsTest, JobsSurviveARestartWithinTheirBoundPerPrinter) {
  {
    SubmittedJobs jobs(file_, 3);
    for (std::int64_t id = 1; id <= 5; ++id)
      jobs.add(id, "Label");
    jobs.add(100, "Office printer");
    // Enough forgotten jobs to have the file written anew, and one added after that.
    for (std::int64_t id = 6; id <= 12; ++id)
      jobs.add(id, "Label");
  }
  SubmittedJobs again(file_, 3);
  for (std::int64_t id = 1; id <= 9; ++id)
    EXPECT_FALSE(again.printerOf(id)) << id;
  for (std::int64_t id = 10; id <= 12; ++id)
    EXPECT_EQ(again.printerOf(id), "Label") << id;
  EXPECT_EQ(again.printerOf(100), "Office printer");

  // A damaged line is skipped, the others are read.
  std::ofstream(file_, std::ios::app) << "garbage\n-4 Label\n13 Label\n";
  SubmittedJobs damaged(file_, 3);
  EXPECT_EQ(damaged.printerOf(13), "Label");
  // The bound of 3 holds while reading too: 10, 11 and 12 were kept, so reading 13 pushes out 10.
  EXPECT_FALSE(damaged.printerOf(10));
}

TEST_F(SubmittedJobsTest, APrintThatMadeAJobAddsIt) {
  auto host = std::make_shared<testing::FakePrintingHost>();
  testing::InstalledChannel installed(host);
  auto jobs = std::make_shared<SubmittedJobs>();
  auto previous = installSubmittedJobs(jobs);
  host->answer("printDocument",
               ChannelMap{{"status", std::string("success")}, {"jobId", std::int64_t{41}}});
  testing::runCoroutine(Printer{}.printDocument("Label", Bytes{1}, 10, 10, 1, "job"));
  host->answer("printDocument", ChannelMap{{"status", std::string("error")}});
  testing::runCoroutine(Printer{}.printDocument("Other", Bytes{1}, 10, 10, 1, "job"));
  EXPECT_EQ(jobs->printerOf(41), "Label");
  installSubmittedJobs(previous);
}

TEST_F(SubmittedJobsTest, AnUnwritableFileWarnsOnceAndKeepsTheJobs) {
  testing::ConsoleCapture console;
  // A regular file in the folder's place makes the write fail even for root, which a permission
  // bit would not.
  std::ofstream(dir_ / "blocker") << "a file where the folder should be";
  SubmittedJobs jobs(dir_ / "blocker" / "submitted-jobs");
  jobs.add(1, "Label");
  jobs.add(2, "Label");
  EXPECT_EQ(jobs.printerOf(2), "Label");
  EXPECT_EQ(console.errText().find("WARNING - The list of submitted jobs cannot be written"), 0u)
      << console.errText();
  // The first warning starts at index 0, so a search from 1 can find just a second one.
  EXPECT_EQ(console.errText().find("WARNING", 1), std::string::npos);
}

}  // namespace
}  // namespace tovra::printing
