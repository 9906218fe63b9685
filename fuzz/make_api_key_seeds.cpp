// Writes the seed keys of the key harness into a directory: real keys made by the key maker under
// the harness's app key (so they carry a valid mac), keys of the shapes decoding must refuse, and
// inputs for the harness's deeper layers. Keys get a fresh IV on every run.
//   fuzz_make_api_key_seeds fuzz/corpus/api_key
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devkit/api_keys.hpp"
#include "devkit/key_crypto.hpp"
#include "engine/codec/base64.hpp"
#include "fuzz_app_key.hpp"

namespace devkit = tovra::devkit;
using tovra::fuzz::kAppKey;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  const auto payloadOf = [](const std::string& key) { return *tovra::base64::decode(key); };
  const std::string token = "8f14e45fceea167a5a36dedd4bea2543a1d0c5d2";
  const std::string key = devkit::issueApiKey(token, kAppKey);

  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"key_token", key},
      {"key_token_with_quotes", devkit::issueApiKey(R"(ab"c"d)", kAppKey)},
      {"key_empty_token", devkit::issueApiKey("", kAppKey)},
      {"key_bare_token", devkit::encryptPayload(token, kAppKey)},
      {"key_serialized_int", devkit::encryptPayload("i:42;", kAppKey)},
      {"key_one_quote", devkit::encryptPayload(R"(s:3:"abc)", kAppKey)},
      {"key_no_quote", devkit::encryptPayload("s:3:abc", kAppKey)},
      {"key_bad_utf8_plaintext", devkit::encryptPayload("s:4:\"a\xff\xfe"
                                                        "b\";",
                                                        kAppKey)},
      {"key_other_app_key", devkit::issueApiKey(token, devkit::makeAppKey())},
      {"key_array", tovra::devkit::base64Encode("[\"iv\",\"value\"]")},
      {"payload_of_key", "\x01" + payloadOf(key)},
      {"payload_without_value", "\x01{\"iv\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"mac\":\"\"}"},
      {"payload_bad_utf8", "\x01{\"iv\":\"\xc0\x80\",\"value\":\"\"}"},
      {"payload_signed", "\x02" + payloadOf(key)},
      {"payload_signed_short_iv", "\x02{\"iv\":\"AAAA\",\"value\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}"},
      {"plaintext_serialized", "\x03\x01" + token},
      {"plaintext_serialized_with_quotes",
       "\x03\x01"
       R"(ab"c"d)"},
      {"plaintext_serialized_empty", "\x03\x01"},
      {"plaintext_bare", std::string("\x03\x00", 2) + "plain token"},
      {"plaintext_bad_utf8",
       "\x03\x01"
       "caf\xe9"},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream(directory / name, std::ios::binary) << bytes;
  }
  std::printf("wrote %zu seeds to %s\n", seeds.size(), directory.c_str());
  return 0;
}
