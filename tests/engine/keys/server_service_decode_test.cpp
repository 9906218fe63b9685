// Turning API keys into tokens: the framework payload layers, the serialized-string rule and the
// failures that end as the empty token with one console line.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "devkit/key_crypto.hpp"
#include "engine/codec/base64.hpp"
#include "engine/codec/json.hpp"
#include "engine/keys/crypto.hpp"
#include "engine/keys/server_service.hpp"
#include "support/console_capture.hpp"
#include "support/key_maker.hpp"

namespace tovra {
namespace {

using testing::ConsoleCapture;
using testing::KeyMaker;

// The order of these two constants matters: the app key text is computed from the bytes during
// static initialisation, which follows the order of definition within a file.
const std::string fixedKeyBytes(32, '\x11');
const std::string fixedAppKey = "base64:" + devkit::base64Encode(fixedKeyBytes);

// `payload` with the "mac" that the account server would give its "iv" and "value" texts.
std::string signedPayload(boost::json::object payload, std::string_view keyBytes = fixedKeyBytes) {
  const std::string data =
      std::string(payload.at("iv").as_string()) + std::string(payload.at("value").as_string());
  payload["mac"] = keys::hex(keys::hmacSha256(keyBytes, data));
  return json::encode(payload);
}

// A signed payload JSON text whose members are Base64 of the given bytes.
std::string payloadJson(std::string_view iv, std::string_view value) {
  // The lengths are not checked here, so an IV or ciphertext of a wrong size still gets a matching
  // MAC and reaches the cipher layer.
  return signedPayload({{"iv", devkit::base64Encode(iv)}, {"value", devkit::base64Encode(value)}});
}

// A well-formed key made under another app key: its MAC does not match ours.
std::string keyUnderOtherAppKey() {
  return KeyMaker{"base64:" + devkit::base64Encode(std::string(32, '\x42'))}.forToken("abc");
}

// A key whose ciphertext decrypts under the test's key to a bad padding for these fixed bytes
// (checked by the case below, not assumed), signed so that only the padding is wrong.
std::string keyWithBadPadding() {
  // The text is encrypted under the 0x42 key but signed with fixedKeyBytes, so the MAC matches and
  // decryption yields noise. Noise can end in a valid padding by chance, for example when its last
  // byte is 1. With key, IV and text all fixed, the outcome is the same in every run.
  const std::string otherKey(32, '\x42'), iv(16, '\x07');
  return KeyMaker::wrap(payloadJson(iv, devkit::aes256CbcEncrypt(otherKey, iv, R"(s:3:"abc";)")));
}

// A valid key whose payload was changed by `edit` after it was signed.
std::string tampered(const KeyMaker& maker, const std::function<void(boost::json::object&)>& edit) {
  // The "mac" made by forToken stays in the payload unless the edit touches it, so a change to
  // "iv" or "value" leaves a MAC that no longer fits.
  auto payload = boost::json::parse(KeyMaker::unwrap(maker.forToken("abc"))).as_object();
  edit(payload);
  return KeyMaker::wrap(json::encode(payload));
}

struct DecodeCase {
  const char* name;
  // A function rather than a finished string, because most keys have to be made under the app key
  // that the running test gives to its service.
  std::function<std::string(const KeyMaker&)> key;
  std::string token;
  // Kept apart from the token because an empty token does not prove a failure:
  // SerializedEmptyToken yields "" as a success, with no console line.
  bool fails;
  // A word the failure text must hold, when the layer that refuses matters.
  std::string reason = {};
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, YieldsTheTokenOrFailsWithOneLine) {
  const auto& c = GetParam();
  const KeyMaker maker{fixedAppKey};
  const keys::ServerService service({maker.appKey, "", ""});
  const std::string apiKey = c.key(maker);

  ConsoleCapture console;
  EXPECT_EQ(service.decryptLaravelToken(apiKey), c.token);

  if (c.fails) {
    ASSERT_EQ(console.out().size(), 1u);
    EXPECT_TRUE(console.out()[0].starts_with("Decryption failed: ")) << console.out()[0];
    EXPECT_GT(console.out()[0].size(), std::string_view("Decryption failed: ").size());
    EXPECT_NE(console.out()[0].find(c.reason), std::string::npos) << console.out()[0];
  } else {
    EXPECT_TRUE(console.out().empty()) << console.out()[0];
  }
  EXPECT_TRUE(console.err().empty());
  for (const auto& line : console.out()) {
    EXPECT_EQ(line.find(maker.appKey.substr(7)), std::string::npos) << "app key in: " << line;
    if (!apiKey.empty()) {
      EXPECT_EQ(line.find(apiKey), std::string::npos) << "API key in: " << line;
    }
  }
}

// 16 bytes, the AES block size, so the cases that use it are refused for something other than the
// IV's length.
const std::string validIv(16, '\x01');

// The plaintext rows fix the string rule: in the s:N:"..."; form the token is the text between the
// first and the last quote, so s:5:"a"b"c"; gives a"b"c, and N is ignored (99 for "abc"). Without
// any quote the whole text is the token; with just one the key fails. The later rows each break
// one layer. Names must be unique and made of characters that GoogleTest accepts, since the last
// argument turns them into test names.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTable,
    ::testing::Values(
        // Plaintexts
        DecodeCase{"SerializedToken", [](auto& m) { return m.forToken("abc"); }, "abc", false},
        DecodeCase{"SerializedEmptyToken", [](auto& m) { return m.forPlaintext(R"(s:0:"";)"); }, "",
                   false},
        DecodeCase{"InnerQuotesStay", [](auto& m) { return m.forPlaintext(R"(s:5:"a"b"c";)"); },
                   R"(a"b"c)", false},
        DecodeCase{"LengthIsNotChecked", [](auto& m) { return m.forPlaintext(R"(s:99:"abc";)"); },
                   "abc", false},
        DecodeCase{"BareToken", [](auto& m) { return m.forPlaintext("42|plainToken"); },
                   "42|plainToken", false},
        DecodeCase{"BareTextWithQuotes", [](auto& m) { return m.forPlaintext(R"(say "hi")"); },
                   R"(say "hi")", false},
        DecodeCase{"OtherSerializedType", [](auto& m) { return m.forPlaintext("i:42;"); }, "i:42;",
                   false},
        DecodeCase{"SerializedWithoutQuotes", [](auto& m) { return m.forPlaintext("s:3:abc;"); },
                   "s:3:abc;", false},
        DecodeCase{"SerializedWithOneQuote", [](auto& m) { return m.forPlaintext(R"(s:3:"abc;)"); },
                   "", true, "quote"},
        DecodeCase{"MalformedUtf8InPlaintext",
                   [](auto& m) { return m.forPlaintext("ab\xff\xc3z"); },
                   "ab\xEF\xBF\xBD\xEF\xBF\xBDz", false},
        DecodeCase{"NonAsciiToken", [](auto& m) { return m.forToken("t\xc3\xb6k"); }, "t\xc3\xb6k",
                   false},
        // Outer layers
        DecodeCase{"EmptyKey", [](auto&) { return std::string(); }, "", true},
        DecodeCase{"KeyWithLineBreak",
                   [](auto& m) {
                     auto k = m.forToken("abc");
                     // Four characters go in at a multiple of four, so the groups around them stay
                     // whole and the length still fits Base64. Only the line breaks themselves are
                     // left to refuse.
                     return k.insert(8, "\r\n\r\n");
                   },
                   "", true, "Base64"},
        DecodeCase{"KeyUnpadded", [](auto&) { return KeyMaker::wrap("{}").substr(0, 3); }, "", true,
                   "Base64"},
        // {"a":">>>?"} in the URL-safe alphabet.
        DecodeCase{"KeyInUrlSafeAlphabet", [](auto&) { return std::string("eyJhIjoiPj4-PyJ9"); },
                   "", true, "Base64"},
        DecodeCase{"MalformedUtf8InJson",
                   [](auto&) { return KeyMaker::wrap("{\"iv\":\"\xff\",\"value\":\"\"}"); }, "",
                   true, "UTF-8"},
        DecodeCase{"NotJson", [](auto&) { return KeyMaker::wrap("iv=1"); }, "", true},
        DecodeCase{"JsonArray", [](auto&) { return KeyMaker::wrap("[1,2]"); }, "", true},
        DecodeCase{"NoValue",
                   [](auto&) {
                     // Wrapped without a signature, because signedPayload reads both "iv" and
                     // "value" and this payload has no "value".
                     return KeyMaker::wrap(
                         json::encode(boost::json::object{{"iv", devkit::base64Encode(validIv)}}));
                   },
                   "", true},
        DecodeCase{
            "IvNotAString",
            [](auto&) { return KeyMaker::wrap(R"({"iv":12,"value":"AAAAAAAAAAAAAAAAAAAAAA=="})"); },
            "", true},
        DecodeCase{"IvNotBase64",
                   [](auto&) {
                     // The MAC is computed over the text "not base64" itself and therefore
                     // matches, which leaves the decoding of the IV as the step that refuses.
                     return KeyMaker::wrap(signedPayload(
                         {{"iv", "not base64"}, {"value", "AAAAAAAAAAAAAAAAAAAAAA=="}}));
                   },
                   "", true, "Base64"},
        // The MAC, checked before anything is decrypted
        DecodeCase{"NoMac", [](auto& m) { return tampered(m, [](auto& p) { p.erase("mac"); }); },
                   "", true, "The MAC is invalid."},
        DecodeCase{"MacNotAString",
                   [](auto& m) { return tampered(m, [](auto& p) { p["mac"] = 7; }); }, "", true,
                   "The MAC is invalid."},
        DecodeCase{"MacInUpperCase",
                   [](auto& m) {
                     // Upper-case digits stand for the same MAC bytes, so this row shows that the
                     // letter case of the text counts too.
                     return tampered(m, [](auto& p) {
                       std::string mac(p["mac"].as_string());
                       for (auto& c : mac)
                         c = static_cast<char>(std::toupper(c));
                       p["mac"] = mac;
                     });
                   },
                   "", true, "The MAC is invalid."},
        // The padding oracle's probe: a changed ciphertext byte must not reach the cipher.
        DecodeCase{"CiphertextChangedAfterSigning",
                   [](auto& m) {
                     return tampered(m, [](auto& p) {
                       std::string value = *base64::decode(p["value"].as_string());
                       // Flipping the lowest bit always changes the byte and keeps the length. The
                       // value stays valid Base64 of whole blocks, so the MAC is the only thing
                       // wrong with it.
                       value[0] = static_cast<char>(value[0] ^ 1);
                       p["value"] = devkit::base64Encode(value);
                     });
                   },
                   "", true, "The MAC is invalid."},
        DecodeCase{"IvChangedAfterSigning",
                   [](auto& m) {
                     return tampered(m, [](auto& p) {
                       // The new IV has the right length, so the refusal depends on the MAC
                       // covering "iv" as well as "value".
                       p["iv"] = devkit::base64Encode(std::string(16, '\x05'));
                     });
                   },
                   "", true, "The MAC is invalid."},
        DecodeCase{"KeyUnderAnotherAppKey", [](auto&) { return keyUnderOtherAppKey(); }, "", true,
                   "The MAC is invalid."},
        // Cipher layer
        DecodeCase{"ShortIv",
                   [](auto&) {
                     // The 16-byte ciphertext is one whole block and the MAC matches, so the
                     // 8-byte IV is the only fault.
                     return KeyMaker::wrap(payloadJson(std::string(8, 'i'), std::string(16, 'c')));
                   },
                   "", true, "initialisation vector"},
        DecodeCase{"PartialBlock",
                   [](auto&) { return KeyMaker::wrap(payloadJson(validIv, std::string(20, 'c'))); },
                   "", true, "16-byte blocks"},
        DecodeCase{"EmptyCiphertext",
                   [](auto&) { return KeyMaker::wrap(payloadJson(validIv, "")); }, "", true,
                   "16-byte blocks"},
        DecodeCase{"BadPadding", [](auto&) { return keyWithBadPadding(); }, "", true, "padding"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeAppKey, OnlyTheFirstBase64PrefixIsRemovedAndAKeyWithoutItIsUsedWhole) {
  const KeyMaker maker;
  const std::string bare = maker.appKey.substr(7);
  const std::string apiKey = maker.forToken("abc");
  ConsoleCapture console;

  EXPECT_EQ(keys::ServerService({bare, "", ""}).decryptLaravelToken(apiKey), "abc");
  // The prefix anywhere in the text counts, but only once.
  EXPECT_EQ(keys::ServerService({bare.substr(0, 4) + "base64:" + bare.substr(4), "", ""})
                .decryptLaravelToken(apiKey),
            "abc");
  EXPECT_EQ(keys::ServerService({"base64:" + maker.appKey, "", ""}).decryptLaravelToken(apiKey),
            "");
  EXPECT_EQ(console.out().size(), 1u);
}

TEST(DecodeAppKey, AKeyThatIsNot32BytesIsRefused) {
  const KeyMaker maker;
  const std::string apiKey = maker.forToken("abc");
  ConsoleCapture console;
  for (const std::string& appKey :
       {std::string(), "base64:" + devkit::base64Encode(std::string(16, 'k')),
        std::string("base64:!!!!")}) {
    EXPECT_EQ(keys::ServerService({appKey, "", ""}).decryptLaravelToken(apiKey), "") << appKey;
  }
  EXPECT_EQ(console.out().size(), 3u);
}

}  // namespace
}  // namespace tovra
