// The console's static files on its listener: served without a session, with their content types
// and the page headers, behind the Host check; and every file the pages load is in the table.
#include "web/page_routes.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "support/raw_http.hpp"
#include "web/console_server.hpp"

namespace tovra::testing {
namespace {

// Fetches the console's static files over loopback from a server started without extra routes,
// then scans the page table for references to files it does not hold. The fixture runs the server
// on a second thread, and get can be used once SetUp has bound the port. The table from pageFiles
// is the common ground: fileText takes from it the bytes a served page must equal, and the table
// test reads it with no server at all.
class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The secret only fills the constructor's argument; no request here sends it.
    server_ = std::make_unique<web::ConsoleServer>(io_.get_executor(), std::string(64, 's'));
    const auto started = server_->start(0);
    ASSERT_TRUE(started.listening) << started.text;
    port_ = *server_->port();
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    // Stopping on the io thread and then releasing the work guard lets run() return, which the
    // join below waits for.
    asio::post(io_, [this] { server_->stop(); });
    work_.reset();
    if (thread_.joinable()) thread_.join();
  }

  Response get(const std::string& target, const std::string& host) {
    auto answers = testing::exchange(
        port_, "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Response{} : answers.front();
  }

  asio::io_context io_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{
      io_.get_executor()};
  std::unique_ptr<web::ConsoleServer> server_;
  unsigned short port_ = 0;
  std::thread thread_;
};

std::string fileText(std::string_view path) {
  for (const auto& file : web::pageFiles()) {
    if (file.path == path) return std::string(file.bytes);
  }
  // An unknown path gives an empty string, not a failure. The comparison with "/" still means
  // something, because the loop before it requires every served body to be non-empty.
  return {};
}

TEST_F(PageFiles, ServedWithoutSessionWithTheirTypesAndPageHeaders) {
  const struct {
    const char* target;
    const char* type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/main.js", "text/javascript; charset=utf-8"},
      {"/console.css", "text/css; charset=utf-8"},
      {"/fonts/Inter-Bold.otf", "font/otf"},
      {"/fonts/material-icons-round.woff2", "font/woff2"},
  };
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  for (const auto& c : cases) {
    // Adds the target to each failure message, since the checks below do not name it.
    SCOPED_TRACE(c.target);
    const auto answer = get(c.target, host);
    ASSERT_EQ(answer.result_int(), 200) << answer.body();
    EXPECT_EQ(answer["Content-Type"], c.type);
    EXPECT_EQ(answer["Content-Security-Policy"], web::kContentSecurityPolicy);
    EXPECT_EQ(answer["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(answer["Referrer-Policy"], "no-referrer");
    EXPECT_EQ(answer["Cache-Control"], "no-store");
    EXPECT_FALSE(answer.body().empty());
  }
  EXPECT_EQ(get("/", host).body(), fileText("/index.html"));
  EXPECT_EQ(get("/", "localhost:" + std::to_string(port_)).result_int(), 200);
  // The same targets that answered 200 under the console's own names are refused under a foreign
  // one, so static files are behind the Host check too.
  EXPECT_EQ(get("/", "evil.example:" + std::to_string(port_)).result_int(), 421);
  EXPECT_EQ(get("/fonts/Inter-Bold.otf", "evil.example:" + std::to_string(port_)).result_int(),
            421);
  EXPECT_EQ(get("/missing.js", host).result_int(), 404);
}

// A module, stylesheet or font that a page names but the table lacks would leave the console
// blank or in the wrong type, with nothing but a line in the browser's console.
TEST(PageTable, HoldsEveryFileThePagesLoad) {
  // Filled completely before the scan, because a file may name another that comes later in the
  // table.
  std::set<std::string> served;
  for (const auto& file : web::pageFiles())
    served.emplace(file.path);
  // Three forms, one capture group each: a src or href with a rooted path, a module import from
  // "./", and a CSS url with a rooted path. An import from "./api.js" gives group 2 "api.js",
  // which becomes "/api.js"; imports are thus resolved from the root, whatever folder the
  // importing file is in. A full http address does not match, as the path must begin with a slash.
  const std::regex named(R"re((?:src|href)="(/[^"]+)"|from "\./([^"]+)"|url\("(/[^"]+)"\))re");
  for (const auto& file : web::pageFiles()) {
    if (file.path.starts_with("/fonts/")) continue;
    // The iterator and its matches point into this string, so it has to outlive the loop.
    const std::string text(file.bytes);
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      const std::string path = (*it)[1].matched   ? (*it)[1].str()
                               : (*it)[2].matched ? "/" + (*it)[2].str()
                                                  : (*it)[3].str();
      EXPECT_TRUE(served.contains(path)) << file.path << " names " << path;
    }
  }
  // Checked by itself, since the scan only covers files that another file names.
  EXPECT_TRUE(served.contains("/index.html"));
}

}  // namespace
}  // namespace tovra::testing
