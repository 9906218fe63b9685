#include "engine/api/raw_print_body.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>

namespace tovra::api {
namespace {

namespace bj = boost::json;

// What a parse of the whole text says: "" when it is valid JSON.
std::string wholeParse(std::string_view text) {
  bj::parser parser;
  bj::error_code ec;
  const std::size_t offset = parser.write(text.data(), text.size(), ec);
  if (!ec) return "";
  return "The request body is not valid JSON: " + ec.message() + " at offset " +
         std::to_string(offset);
}

std::string piecewiseParse(std::string_view text, std::size_t piece) {
  RawPrintBody body(0);
  for (std::size_t at = 0; at < text.size(); at += piece)
    body.feed(text.substr(at, piece));
  try {
    body.finish();
  } catch (const std::invalid_argument& failure) {
    return failure.what();
  }
  return "";
}

// The body is parsed in whatever pieces the connection delivers; a failure must read the same as
// for the whole text, however the text is cut (a literal, an escape or a surrogate pair split
// between two pieces would otherwise fail at another offset, or with another failure).
TEST(RawPrintBody, FailsAsTheWholeTextWouldWhereverItIsCut) {
  const std::string_view texts[] = {
      R"({"image":"UE5HIf/+","printer":"L",})",
      R"({"printer":"L")",
      "{} x",
      "",
      "  ",
      "not json",
      R"({"a":trux})",
      R"({"a":tru})",
      R"({"a":tru)",
      R"({"a":nul)",
      R"({"a":1.})",
      R"({"a":1e})",
      R"({"a":-})",
      R"({"a":01})",
      R"({"a":"\q"})",
      R"({"a":"\u12g4"})",
      R"({"a":"\ud800"})",
      R"({"a":"\ud800\u0041"})",
      R"({"a":"\ud800\udc00x\ud800"})",
      "{\"a\":\"x\ny\"}",
      R"({"a" 1})",
      R"({"a":1 "b":2})",
      "[1,2,]",
      R"({"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
      "  {}  ",
      "{}  {}",
      R"({"a":"b"} "xyz")",
      R"("abc)",
      R"({"a":123456789012345678901234567890})",
      R"({"a":falsey})",
      R"({"a":"abc" ,,})",
      "{\"a\":1}\x01",
      "{,}",
      R"({"a":1,"b"})",
      R"({"a":-0.5e+3x})",
      R"({"a":/**/1})",
      R"({"image":"UE5H\/If\/+","printer":"Zébra \u00e9\"\\","k\u0065y":[1,{"x":"y"}]})",
      R"({"image":"UE5H\/If\/+"   ,  "printer" : "L" } )",
  };
  for (const auto text : texts) {
    const std::string expected = wholeParse(text);
    for (std::size_t piece = 1; piece <= text.size() + 1; ++piece)
      EXPECT_EQ(piecewiseParse(text, piece), expected) << text << " in pieces of " << piece;
  }
}

// Text waits for the parser only until the next place it may be cut: a body of white space, or an
// image written with an escape for every slash, is not held until it ends.
TEST(RawPrintBody, HoldsBackOnlyTheTextSinceThePlaceToCut) {
  const std::string piece4k(4096, ' ');
  std::string escapes;
  for (int i = 0; i < 2048; ++i)
    escapes += "\\/";
  struct Case {
    const char* name;
    std::string start;
    std::string piece;
  };
  const Case cases[] = {{"white space", "{", piece4k}, {"escapes", R"({"image":")", escapes}};
  for (const auto& c : cases) {
    RawPrintBody body(0);
    body.feed(c.start);
    std::size_t mostHeld = 0;
    for (int i = 0; i < 256; ++i) {
      body.feed(c.piece);
      mostHeld = std::max(mostHeld, body.heldBytes());
    }
    EXPECT_LE(mostHeld, 2 * c.piece.size()) << c.name;
  }
}

TEST(RawPrintBody, KeepsTheLastValueOfEachMemberTheEndpointReads) {
  const std::string_view text =
      R"({"printer":"A","width":1,"image":"UE5H","jobName":"x\"y","printer":"B","copies":[1],)"
      R"("width":{"w":2},"x":{"printer":"C","image":5},"height":2.5,"image":"UE5HIf/+"})";
  for (std::size_t piece : {std::size_t{1}, std::size_t{4}, text.size()}) {
    RawPrintBody body(0);
    for (std::size_t at = 0; at < text.size(); at += piece)
      body.feed(text.substr(at, piece));
    body.finish();
    EXPECT_EQ(body.kind(), bj::kind::object);
    EXPECT_EQ(body.members(), (bj::object{{"printer", "B"},
                                          {"width", bj::object{}},
                                          {"image", ""},
                                          {"jobName", "x\"y"},
                                          {"copies", bj::array{}},
                                          {"height", 2.5}}))
        << piece;
    EXPECT_EQ(body.takeImage(), (printing::Bytes{'P', 'N', 'G', '!', 0xFF, 0xFE})) << piece;
  }
}

// A long image string, as PHP writes it ("\/" for every "/"), with its quotes and escapes far
// into a read and near its ends: the image is every byte, read whole or in pieces.
TEST(RawPrintBody, TakesALongImageWithEscapesWhereverTheyFall) {
  std::string base64;
  printing::Bytes expected;
  for (int i = 0; i < 6000; ++i) {
    // "P//+" is the bytes 0x3F 0xFF 0xFE, "UE5H" is "PNG".
    base64 += i % 7 == 0 ? R"(P\/\/+)" : "UE5H";
    if (i % 7 == 0)
      expected.insert(expected.end(), {0x3F, 0xFF, 0xFE});
    else
      expected.insert(expected.end(), {'P', 'N', 'G'});
  }
  const std::string text = R"({"printer":"L","image":")" + base64 + R"(","jobName":"j"})";
  for (std::size_t piece : {std::size_t{4095}, std::size_t{4097}, text.size()}) {
    RawPrintBody body(0);
    for (std::size_t at = 0; at < text.size(); at += piece)
      body.feed(std::string_view(text).substr(at, piece));
    body.finish();
    EXPECT_EQ(body.members().at("jobName"), "j") << piece;
    EXPECT_TRUE(body.takeImage() == expected) << piece;
  }
}

// Every character of a read is looked at about once, however many escapes or strings it holds:
// PHP writes "\/" for every "/" of an image's Base64, and a body of escapes must not cost the
// service loop time in the square of its length.
TEST(RawPrintBody, ScansEachReadInOnePass) {
  std::string manyEscapes = R"({"printer":"L","image":")";
  for (std::size_t i = 0; i < 100'000; ++i)
    manyEscapes += "\\/";
  manyEscapes += R"("})";
  std::string manyStrings = R"({"printer":"L","image":"UE5H","x":[)";
  for (std::size_t i = 0; i < 50'000; ++i)
    manyStrings += R"("a",)";
  manyStrings += R"("a"]})";
  for (const std::string& text : {manyEscapes, manyStrings}) {
    RawPrintBody body(0);
    body.feed(text);
    body.finish();
    EXPECT_LE(body.lexerSteps(), text.size() + 1) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace tovra::api
