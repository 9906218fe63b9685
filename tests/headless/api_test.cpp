// The print API end to end: `tovra --headless` with a local account server, printing through the
// running CUPS scheduler into file-device queues made for the test, and against schedulers that
// have no queues or do not answer.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <boost/json.hpp>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "devkit/key_crypto.hpp"
#include "support/cups_queues.hpp"
#include "support/download_server.hpp"
#include "support/headless.hpp"
#include "support/ports.hpp"
#include "support/printable_images.hpp"
#include "support/raw_http.hpp"
#include "support/zpl_graphics.hpp"

namespace tovra::testing {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;

// Strings come back without their JSON quotes and other values as JSON text, so a member of the
// wrong type shows up as a failed comparison and not as an exception.
std::string text(const bj::value& value) {
  return value.is_string() ? std::string(value.as_string()) : bj::serialize(value);
}

std::string base64Of(const printing::Bytes& bytes) {
  return devkit::base64Encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Percent-encodes everything but unreserved characters, as a form encoder would.
std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 held in a signed char would be undefined for
  // isalnum and would give a negative index into kHex. For example '?' is 0x3F, so its halves 3
  // and 15 give "%3F".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The id of the job on `queue` titled `title` once the scheduler lists it; 0 if it never does.
int jobTitled(const std::string& queue, const std::string& title) {
  // Up to 50 looks with 100 ms after each, about five seconds of waiting.
  for (int attempt = 0; attempt < 50; ++attempt) {
    cups_job_t* jobs = nullptr;
    // Jobs in all states are asked for, since a short job may have ended before the first look.
    // The 0 takes the jobs of every user, not just those of the account running the test.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count && id == 0; ++i) {
      if (title == jobs[i].title) id = jobs[i].id;
    }
    cupsFreeJobs(count, jobs);
    if (id != 0) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// A second CUPS scheduler with a configuration of its own and no queues, on a loopback port.
class EmptyScheduler {
 public:
  EmptyScheduler() : port_(closedPort()) {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tovra-empty-cups-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // mkdtemp makes the folder for its owner alone (0700); this lets other accounts enter and read
    // it.
    chmod(dir_.c_str(), 0755);
    for (auto sub : {"conf", "spool", "cache", "state", "log"})
      fs::create_directory(dir_ + "/" + sub);
    // The stream is a temporary that is closed at the end of the statement, as is the next one, so
    // both files are complete on disk before cupsd starts and reads them.
    std::ofstream(dir_ + "/conf/cupsd.conf")
        << "Listen 127.0.0.1:" << port_ << "\n"
        << "Browsing No\nBrowseLocalProtocols none\nDefaultAuthType None\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    // Spool, cache, state and logs are all placed under dir_, which keeps this scheduler's data
    // apart from that of the machine's own and lets the destructor clear it with one call.
    std::ofstream(dir_ + "/conf/cups-files.conf")
        << "ServerRoot " << dir_ << "/conf\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
        << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_
        << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\nPageLog " << dir_
        << "/log/page_log\nSystemGroup root\n";
    // With -f cupsd stays in the foreground, so the child held here is the scheduler itself and
    // stop() reaches it.
    process_ = std::make_unique<ChildProcess>(
        "/usr/sbin/cupsd", std::vector<std::string>{"-f", "-c", dir_ + "/conf/cupsd.conf", "-s",
                                                    dir_ + "/conf/cups-files.conf"});
    // The exit status of the pipeline is that of grep. For a scheduler that does not answer,
    // lpstat says "is not running", which the pattern does not match.
    const auto probe = "lpstat -h " + server() + " -r 2>/dev/null | grep -q 'is running'";
    // Gives up after 100 failed probes, about ten seconds of waiting, without throwing: the user
    // of this class must check running() first.
    for (int attempt = 0; attempt < 100 && !running_; ++attempt) {
      running_ = std::system(probe.c_str()) == 0;
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The scheduler is stopped first, as it could otherwise write into the folder while it is being
  // removed. The error_code overload keeps a failed removal from throwing out of the destructor.
  ~EmptyScheduler() {
    process_->stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  bool running() const { return running_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Reads the log as it is at the moment of the call; the result is empty when the log cannot be
  // opened.
  std::string errorLog() const {
    std::ifstream in(dir_ + "/log/error_log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  unsigned short port_;
  std::string dir_;
  std::unique_ptr<ChildProcess> process_;
  bool running_ = false;
};

// The tests of this suite share one queue, one service and one output file. A test therefore calls
// clearOutput() before a print whose output it checks, or it could pass on what an earlier print
// left behind.
class PrintApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    queues_ = new CupsQueues();
    label_ = queues_->add("Label", kZebraModel);
    service_ = new Headless();
  }
  static void TearDownTestSuite() {
    // The service goes before the queues it prints into, the reverse of the order they were made
    // in.
    delete service_;
    delete queues_;
    service_ = nullptr;
    queues_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so the tests use the service's port
  // without checking it again.
  void SetUp() override {
    ASSERT_TRUE(CupsQueues::schedulerRunning()) << "start the scheduler with scripts/start-cupsd";
    ASSERT_NE(service_->port(), 0) << service_->statusLine() << service_->process().errText();
  }

  static Response one(const std::string& method, const std::string& target,
                      const std::string& body = "") {
    // The last argument marks a HEAD request, whose answer carries no body to wait for.
    auto answers =
        exchange(service_->port(), requestText(method, target, service_->keyHeader(), body), 1,
                 {method == "HEAD"});
    EXPECT_EQ(answers.size(), 1u) << method << " " << target;
    // With no answer at all, an empty Response lets the caller's own checks fail, where front() on
    // an empty vector would be undefined.
    return answers.empty() ? Response{} : answers.front();
  }
  static bj::object json(const Response& answer) {
    EXPECT_EQ(answer[boost::beast::http::field::content_type], "application/json");
    return bj::parse(answer.body()).as_object();
  }

  // Waits for the job to end and checks that it completed and printed into the queue's file.
  static JobRecord completedWithOutput(int jobId) {
    auto job = CupsQueues::jobWhenEnded(jobId, std::chrono::seconds(60));
    if (!job) {
      // This records the failure but does not stop the test; the caller goes on with an empty
      // record.
      ADD_FAILURE() << "job " << jobId << " did not end";
      return {};
    }
    EXPECT_EQ(job->state, IPP_JSTATE_COMPLETED) << job->stateReasons;
    std::error_code ec;
    const auto size = fs::file_size(queues_->outputFile(label_), ec);
    // On an error file_size returns the largest possible value, which would pass size > 0 by
    // itself, so ec has to be checked as well.
    EXPECT_TRUE(!ec && size > 0) << "no output for job " << jobId;
    return *job;
  }
  // Removing a file that does not exist is no error, so this may also run before the first print.
  static void clearOutput() { fs::remove(queues_->outputFile(label_)); }

  static CupsQueues* queues_;
  static std::string label_;
  static Headless* service_;
};
CupsQueues* PrintApi::queues_ = nullptr;
std::string PrintApi::label_;
Headless* PrintApi::service_ = nullptr;

TEST_F(PrintApi, ListsQueuesAndTheirPaperSizes) {
  auto list = json(one("GET", "/v1/printers"));
  EXPECT_EQ(text(list.at("status")), "success");
  // Points into `list`, which must stay alive and unchanged while this is used.
  const bj::object* ours = nullptr;
  for (const auto& record : list.at("printers").as_array()) {
    if (text(record.as_object().at("name")) == label_) ours = &record.as_object();
  }
  ASSERT_NE(ours, nullptr) << bj::serialize(list);
  EXPECT_TRUE(ours->at("isDefault").is_bool());

  auto sizes = json(one("GET", "/v1/printers/paper-sizes?printer=" + label_));
  EXPECT_EQ(text(sizes.at("status")), "success");
  EXPECT_EQ(text(sizes.at("printer")), label_);
  const auto& paperSizes = sizes.at("paperSizes").as_array();
  ASSERT_FALSE(paperSizes.empty());
  bool hasFourBySix = false;
  for (const auto& size : paperSizes) {
    const auto& record = size.as_object();
    EXPECT_TRUE(record.at("name").is_string());
    const double width = record.at("width").to_number<double>();
    const double height = record.at("height").to_number<double>();
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // Sizes are in millimetres: 4 x 6 inches is 101.6 x 152.4 at 25.4 mm to the inch. Half a
    // millimetre either way leaves room for rounding.
    hasFourBySix =
        hasFourBySix || (std::abs(width - 101.6) < 0.5 && std::abs(height - 152.4) < 0.5);
  }
  EXPECT_TRUE(hasFourBySix) << bj::serialize(sizes);

  // A queue the scheduler does not know is a host error: an empty list, and a console line.
  auto unknown = one("GET", "/v1/printers/paper-sizes?printer=NoSuchTovraQueue");
  EXPECT_EQ(unknown.result_int(), 200);
  EXPECT_EQ(unknown.body(), R"({"status":"success","printer":"NoSuchTovraQueue","paperSizes":[]})");
  // The console output arrives apart from the HTTP answer, so the line is waited for; an empty
  // result means it never came.
  EXPECT_NE(service_->process().waitForLine([](const std::string& line) {
    return line.starts_with("Failed to get paper sizes: '");
  }),
            "");
}

TEST_F(PrintApi, RawPrintsLandInCups) {
  const auto png = makeImage("png", 203, 305);
  std::string wrapped = "data:image/png;base64,";
  const std::string plain = base64Of(png);
  // Breaks the base64 text into lines of 76 characters ending in CRLF, so the service has to
  // accept both the data URL prefix and line breaks inside the data. substr cuts the last piece
  // short by itself.
  for (std::size_t i = 0; i < plain.size(); i += 76)
    wrapped += plain.substr(i, 76) + "\r\n";

  struct Case {
    const char* label;
    bj::object body;
    std::string jobName;
    int copies;
  };
  // The first case gives just the image and the printer, which pins the default job name and the
  // single copy.
  const Case cases[] = {
      {"defaults", {{"image", plain}, {"printer", label_}}, "Tovra API Job", 1},
      {"canvas data URL, every member given",
       {{"image", wrapped},
        {"printer", label_},
        {"width", 101.6},
        {"height", 152.4},
        {"copies", 2},
        {"jobName", "Shipping label 42"}},
       "Shipping label 42",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    clearOutput();
    auto answer = one("POST", "/v1/print/raw", bj::serialize(c.body));
    ASSERT_EQ(answer.result_int(), 200);
    auto result = json(answer);
    ASSERT_EQ(text(result.at("status")), "success") << answer.body();
    const int jobId = static_cast<int>(result.at("jobId").to_number<std::int64_t>());
    EXPECT_EQ(text(result.at("message")), "Job " + std::to_string(jobId) + " sent to " + label_);
    auto job = completedWithOutput(jobId);
    EXPECT_EQ(job.name, c.jobName);
    EXPECT_EQ(job.copies, c.copies);
  }

  // The scheduler's refusal comes back in the body of a 200.
  auto refused = one("POST", "/v1/print/raw",
                     bj::serialize(bj::object{{"image", plain}, {"printer", "NoSuchTovraQueue"}}));
  EXPECT_EQ(refused.result_int(), 200);
  auto result = json(refused);
  EXPECT_EQ(text(result.at("status")), "error");
  // The wording is the scheduler's own, so the test asks just that there is some.
  EXPECT_FALSE(result.at("message").as_string().empty()) << refused.body();
}

TEST_F(PrintApi, UrlPrintsDownloadThenPrint) {
  const auto png = makeImage("png", 203, 305);
  // The handler runs while the test thread is waiting inside one(), so the counter is atomic and
  // the string has a mutex.
  std::atomic<int> downloads = 0;
  std::mutex targetMutex;
  std::string lastTarget;
  DownloadServer images([&](std::string_view target) {
    ++downloads;
    {
      std::lock_guard lock(targetMutex);
      lastTarget = target;
    }
    if (!target.starts_with("/label")) return ServedAnswer{404, {}, "not here"};
    return ServedAnswer{200, {{"Content-Type", "image/png"}}, std::string(png.begin(), png.end())};
  });
  // `url` is encoded here but `more` is appended as it stands, so the caller must pass it already
  // encoded.
  auto printUrl = [&](const std::string& method, const std::string& url,
                      const std::string& more = "") {
    return one(method, "/v1/print/url?url=" + formEncode(url) + "&printer=" + label_ + more);
  };

  // The image URL's own query survives when the client encodes it; the job is named after the
  // file alone, so that no query (a signature, say) reaches the scheduler's job list.
  clearOutput();
  // Encoding turns "?order=7&side=front" into "%3Forder%3D7%26side%3Dfront"; left plain, the &
  // would end the url parameter after order=7. "%202%20" is " 2 ", which must still count as two
  // copies, and a width that is no number must not fail the print.
  auto printed =
      printUrl("GET", images.url("/label.png?order=7&side=front"), "&copies=%202%20&width=abc");
  ASSERT_EQ(printed.result_int(), 200);
  auto result = json(printed);
  ASSERT_EQ(text(result.at("status")), "success") << printed.body();
  auto job = completedWithOutput(static_cast<int>(result.at("jobId").to_number<std::int64_t>()));
  EXPECT_EQ(job.name, "Remote Print: label.png");
  {
    std::lock_guard lock(targetMutex);
    EXPECT_EQ(lastTarget, "/label.png?order=7&side=front");
  }
  EXPECT_EQ(job.copies, 2);

  auto missing = printUrl("GET", images.url("/gone.png"));
  EXPECT_EQ(missing.result_int(), 200);
  EXPECT_EQ(missing.body(), R"({"status":"error","message":"Failed to download image: 404"})");

  // Empty url and printer pass the checks; the download fails and says so in the body.
  auto empty = one("GET", "/v1/print/url?url=&printer=");
  EXPECT_EQ(empty.result_int(), 200);
  auto emptyResult = json(empty);
  EXPECT_EQ(text(emptyResult.at("status")), "error");
  EXPECT_FALSE(emptyResult.at("message").as_string().empty());

  // HEAD runs the whole print and drops the body.
  clearOutput();
  // Comparing with this count shows that HEAD fetched the image exactly once.
  const int before = downloads;
  auto head = printUrl("HEAD", images.url("/label-head.png"));
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(head[boost::beast::http::field::content_length], "0");
  EXPECT_EQ(head.body(), "");
  EXPECT_EQ(downloads, before + 1);
  // Without a body there is no job id to read, so the job is found by its title, which comes from
  // a file name no other print in this suite uses.
  const int headJob = jobTitled(label_, "Remote Print: label-head.png");
  ASSERT_NE(headJob, 0);
  completedWithOutput(headJob);
}

// Both print routes lay a label onto the page the same way: a landscape image on 4x6 stock is
// turned as asked and enlarged by the whole factor that fits, dot for dot alike, and the result
// says so.
TEST_F(PrintApi, BothRoutesPrintTheSamePageAndSayHow) {
  const auto png = makeImage("png", 305, 203);
  DownloadServer images([&](std::string_view) {
    return ServedAnswer{200, {{"Content-Type", "image/png"}}, std::string(png.begin(), png.end())};
  });
  // Checks the answer of one route and returns the graphic that reached the queue's file, or
  // nullopt when the answer holds no job id.
  auto graphic = [&](const Response& answer) -> std::optional<testing::DotBitmap> {
    EXPECT_EQ(answer.result_int(), 200);
    auto result = json(answer);
    EXPECT_EQ(text(result.at("status")), "success") << answer.body();
    if (!result.contains("jobId")) return std::nullopt;
    // 4 x 6 inches at 203 dots per inch: 4 * 203 = 812 and 6 * 203 = 1218.
    EXPECT_EQ(result.at("page"),
              (bj::value(bj::object{{"widthDots", 812}, {"heightDots", 1218}, {"dpi", 203}})));
    // Turned, the image is 203 x 305 dots. The width would allow 812 / 203 = 4, but 1218 / 305 is
    // just under 4, so the largest whole factor that fits both ways is 3.
    EXPECT_EQ(result.at("scale"), bj::value(3.0));
    EXPECT_EQ(text(result.at("turn")), "cw");
    EXPECT_TRUE(result.at("warning").is_string());  // enlarged, not 1:1
    // Waits for the job to end, so that the file is not read while it is still being written.
    completedWithOutput(static_cast<int>(result.at("jobId").to_number<std::int64_t>()));
    std::ifstream in(queues_->outputFile(label_), std::ios::binary);
    return testing::zplGraphic(std::string(std::istreambuf_iterator<char>(in), {}));
  };

  clearOutput();
  const auto raw = graphic(one(
      "POST", "/v1/print/raw",
      bj::serialize(bj::object{{"image", base64Of(png)}, {"printer", label_}, {"rotate", "cw"}})));
  // Without this, the second read could find the first route's graphic and the comparison below
  // would prove nothing.
  clearOutput();
  const auto byUrl = graphic(one("GET", "/v1/print/url?url=" + formEncode(images.url("/l.png")) +
                                            "&printer=" + label_ + "&rotate=cw"));
  // Must be fatal, because the lines below dereference both results.
  ASSERT_TRUE(raw && byUrl);
  EXPECT_EQ(raw->height, 1218u);
  EXPECT_EQ(raw->black, byUrl->black);
  // 609 x 915 dots of image, centred: white around it.
  EXPECT_FALSE(raw->at(100, 600));
  // The side margins are (812 - 609) / 2 = 101.5 dots, so whichever way that is rounded the image
  // lies within columns 101 to 710, and 100 and 711 are the nearest columns sure to be white. Row
  // 600 is well inside the image's height, so a white dot there comes from the side margin.
  EXPECT_FALSE(raw->at(711, 600));
}

// A scheduler without queues, and no scheduler at all, both list no printers; only the second is
// a host error with its console line.
TEST(PrintApiSchedulers, NoQueuesListNoPrinters) {
  EmptyScheduler empty;
  ASSERT_TRUE(empty.running()) << empty.errorLog();
  // The second port is picked while the empty scheduler is already listening on its own, and
  // nothing is started on it.
  const std::string cases[][2] = {{"no queues", empty.server()},
                                  {"no scheduler", "127.0.0.1:" + std::to_string(closedPort())}};
  for (const auto& [label, server] : cases) {
    SCOPED_TRACE(label);
    // CUPS_SERVER is set for the child process alone and points its CUPS library at the scheduler
    // of this case instead of the machine's own.
    Headless service({}, {{"CUPS_SERVER", server}});
    ASSERT_NE(service.port(), 0) << service.process().errText();
    auto answers =
        exchange(service.port(), requestText("GET", "/v1/printers", service.keyHeader()));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result_int(), 200);
    EXPECT_EQ(answers[0].body(), R"({"status":"success","printers":[]})");
    // One of the cases expects a line to be absent, which cannot be waited for. The request's log
    // line serves as the mark that the output is ready to be searched.
    service.process().waitForLine([](const std::string& line) {
      return line.find("[200] /v1/printers") != std::string::npos;
    });
    bool hostError = false;
    for (const auto& line : service.process().outLines())
      hostError = hostError || line.starts_with("Failed to get printers: ");
    // The answers are identical in both cases, so this console line is what tells them apart: it
    // must be there without a scheduler and must be missing when the scheduler merely has no
    // queues.
    EXPECT_EQ(hostError, std::string(label) == "no scheduler") << service.process().outText();
  }
}

}  // namespace
}  // namespace tovra::testing
