#include "engine/http/request.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/run_coroutine.hpp"

namespace tovra::http {
namespace {

TEST(FormQuery, DecodesLikeAnHtmlForm) {
  struct Case {
    std::string query;
    QueryParameters expected;
  };
  const Case cases[] = {
      {"", {}},
      {"printer=Label", {{"printer", "Label"}}},
      {"a=1&a=2&a=3", {{"a", "3"}}},
      {"name=Zebra+GK420d", {{"name", "Zebra GK420d"}}},
      {"p=%C3%A9t%C3%A9&q=%2B", {{"p", "\xC3\xA9t\xC3\xA9"}, {"q", "+"}}},
      {"flag&x=", {{"flag", ""}, {"x", ""}}},
      {"&&k=v&", {{"k", "v"}}},
      {"url=http://h/a.png?x=1", {{"url", "http://h/a.png?x=1"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"raw={|}", {{"raw", "{|}"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseFormQuery(c.query), c.expected) << c.query;
}

TEST(FormQuery, RefusesMalformedEscapesAndBadUtf8) {
  for (const char* query : {"printer=%zz", "p=%4", "p=%", "%G0=1", "p=%FF%FE"}) {
    EXPECT_THROW(parseFormQuery(query), BadTarget) << query;
  }
}

TEST(RequestTarget, SplitsPathAndQueryAndKeepsEscapesInThePath) {
  auto request = Request::fromTarget("get", "/v1/print%20s/x?url=a%2Fb&printer=P", {});
  EXPECT_EQ(request.method(), "get");
  EXPECT_EQ(request.path(), "/v1/print%20s/x");
  EXPECT_EQ(request.queryText(), "url=a%2Fb&printer=P");
  EXPECT_EQ(*request.queryParameter("url"), "a/b");
  EXPECT_EQ(request.queryParameter("width"), nullptr);
  EXPECT_EQ(request.pathAndQuery(), "/v1/print%20s/x?url=a%2Fb&printer=P");
  EXPECT_EQ(Request::fromTarget("GET", "/status?", {}).pathAndQuery(), "/status");
}

TEST(RequestTarget, TakesPathAndQueryFromAnAbsoluteUri) {
  struct Case {
    const char* method;
    const char* target;
    const char* pathAndQuery;
  };
  const Case cases[] = {
      {"GET", "http://127.0.0.1:4545/status", "/status"},
      {"GET", "HTTPS://printer.local/v1/printers/paper-sizes?printer=A+B",
       "/v1/printers/paper-sizes?printer=A+B"},
      {"GET", "http://host:4545", "/"},
      {"GET", "http://host:4545?x=1", "/?x=1"},
      {"GET", "http://host/a%20b?x=%41#frag", "/a%20b?x=%41"},
      {"OPTIONS", "*", "*"},
  };
  for (const auto& c : cases) {
    auto request = Request::fromTarget(c.method, c.target, {});
    EXPECT_EQ(request.pathAndQuery(), c.pathAndQuery) << c.target;
  }
  EXPECT_EQ(*Request::fromTarget("GET", "http://h/p?printer=A+B", {}).queryParameter("printer"),
            "A B");
}

TEST(RequestTarget, RefusesWhatCannotBeDecoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/a%zz"},
      {"GET", "/status?printer=%zz"},
      {"GET", "*"},
      {"options", "*"},
      {"GET", ""},
      {"GET", "status"},
      {"GET", "ftp://host/status"},
      {"GET", "http:status"},
      {"GET", "http://user:secret@host/status"},
      {"GET", "http://host/a%zz"},
      {"GET", "http://host/status?printer=%zz"},
  };
  for (const auto& [method, target] : cases) {
    EXPECT_THROW(Request::fromTarget(method, target, {}), BadTarget) << method << " " << target;
  }
}

TEST(RequestHeaders, JoinRepeatsMatchesAppendingOneByOne) {
  const std::vector<Headers::Field> fields = {
      {"X-Api-Key", "one"}, {"Accept", "*/*"}, {"x-api-key", "two"}, {"X-API-KEY", ""}};
  Headers appended;
  for (const auto& [name, value] : fields)
    appended.append(name, value);
  const Headers joined = Headers::joinRepeats(fields);
  EXPECT_TRUE(std::equal(joined.begin(), joined.end(), appended.begin(), appended.end()));
  EXPECT_EQ(*joined.find("x-api-key"), "one,two,");
}

// A 64 KiB request head holds thousands of short fields; building the headers from them must not
// take time that grows with the square of their number (a fault that once cost ~0.1 s of the
// service's only loop per request). 50,000 distinct names take a fraction of a second when linear
// and several seconds otherwise.
TEST(RequestHeaders, JoiningManyDistinctNamesTakesLinearTime) {
  std::vector<Headers::Field> fields;
  for (int i = 0; i < 50'000; ++i)
    fields.emplace_back(std::string("f").append(std::to_string(i)), "v");
  const auto start = std::chrono::steady_clock::now();
  const Headers headers = Headers::joinRepeats(std::move(fields));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(headers.size(), 50'000u);
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST(RequestHeaders, LookUpIgnoresCaseAndJoinsRepeats) {
  Headers headers;
  headers.append("X-Api-Key", "one");
  headers.append("x-api-key", "two");
  headers.append("Accept", "*/*");
  auto request = Request::fromTarget("GET", "/", headers);
  EXPECT_EQ(*request.header("X-API-KEY"), "one,two");
  EXPECT_EQ(*request.header("accept"), "*/*");
  EXPECT_EQ(request.header("content-type"), nullptr);
}

TEST(RequestBody, DecodesByTheNamedCharset) {
  const std::string latin1 = "caf\xE9";
  const std::string content[] = {"text/plain; charset=ISO-8859-1", "text/plain;charset=\"latin1\""};
  for (const auto& type : content)
    EXPECT_EQ(decodeBodyText(latin1, &type), "caf\xC3\xA9") << type;

  const std::string ascii = "application/json; charset=us-ascii";
  EXPECT_EQ(decodeBodyText("{}", &ascii), "{}");
  EXPECT_THROW(decodeBodyText(latin1, &ascii), std::runtime_error);

  const std::string unknown = "application/json; charset=koi8-r";
  EXPECT_EQ(decodeBodyText("caf\xC3\xA9", &unknown), "caf\xC3\xA9");
  EXPECT_EQ(decodeBodyText("caf\xC3\xA9", nullptr), "caf\xC3\xA9");
  EXPECT_THROW(decodeBodyText(latin1, nullptr), std::runtime_error);
}

// Decoding the body as it arrives gives the text, or the failure, of decoding it whole, wherever
// the pieces are cut (a UTF-8 sequence split between two pieces is neither lost nor refused).
TEST(RequestBody, DecodesPieceByPieceAsWhole) {
  const std::string latin1 = "text/plain; charset=latin1";
  const std::string ascii = "text/plain; charset=us-ascii";
  struct Case {
    std::string bytes;
    const std::string* contentType;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8 end", nullptr},
      {"ab\xC3", nullptr},
      {"ab\xE2\x82", nullptr},
      {"a\xE2\x28\xA1", nullptr},
      {"a\xC0\xAF", nullptr},
      {"\xED\xA0\x80", nullptr},
      {"\xF4\x90\x80\x80", nullptr},
      {"ok\xFF", nullptr},
      {"\xE2\x82\xAC\xE2\x82", nullptr},
      {"caf\xE9 \xFF", &latin1},
      {"plain", &ascii},
      {"pl\xE9in", &ascii},
  };
  for (const auto& c : cases) {
    std::string whole;
    std::string wholeFailure;
    try {
      whole = decodeBodyText(c.bytes, c.contentType);
    } catch (const std::runtime_error& failure) {
      wholeFailure = failure.what();
    }
    for (std::size_t first = 0; first <= c.bytes.size(); ++first) {
      for (std::size_t second = first; second <= c.bytes.size(); ++second) {
        std::string text;
        BodyTextDecoder decoder(c.contentType, [&text](std::string_view piece) {
          EXPECT_FALSE(piece.empty());
          text.append(piece);
        });
        const std::string_view bytes = c.bytes;
        decoder.feed(bytes.substr(0, first));
        decoder.feed(bytes.substr(first, second - first));
        decoder.feed(bytes.substr(second));
        std::string failure;
        try {
          decoder.finish();
        } catch (const std::runtime_error& error) {
          failure = error.what();
        }
        const std::string where =
            c.bytes + " cut at " + std::to_string(first) + ", " + std::to_string(second);
        EXPECT_EQ(failure, wholeFailure) << where;
        if (wholeFailure.empty()) {
          EXPECT_EQ(text, whole) << where;
        }
      }
    }
  }
}

TEST(RequestBody, IsReadOnlyWhenAskedAndOnlyOnce) {
  int reads = 0;
  auto request =
      Request::fromTarget("POST", "/v1/print/raw", {}, [&]() -> asio::awaitable<std::string> {
        ++reads;
        co_return "{\"a\":1}";
      });
  EXPECT_EQ(reads, 0);
  std::string text;
  bool secondFailed = false;
  testing::runCoroutine([&]() -> asio::awaitable<void> {
    text = co_await request.readText();
    try {
      co_await request.readText();
    } catch (const std::logic_error&) {
      secondFailed = true;
    }
  }());
  EXPECT_EQ(text, "{\"a\":1}");
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(secondFailed);
}

}  // namespace
}  // namespace tovra::http
