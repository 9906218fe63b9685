#include "engine/api/json_response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/codec/json.hpp"

namespace tovra::api {
namespace {

TEST(JsonResponse, StatusBodyIsCompactAndOrdered) {
  boost::json::object status;
  status["status"] = "active";
  status["product"] = "Tovra SaaS Engine";
  status["version"] = "1.0.0";
  auto answer = jsonResponse(status);
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, R"({"status":"active","product":"Tovra SaaS Engine","version":"1.0.0"})");
  std::vector<std::pair<std::string, std::string>> headers(answer.headers.begin(),
                                                           answer.headers.end());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"content-type", "application/json"}, {"X-Tovra-Engine", "v1.0.0"}, {"content-length", "67"}};
  EXPECT_EQ(headers, expected);
}

TEST(JsonResponse, NonAsciiTextIsSentAsItselfWithCharset) {
  boost::json::object map;
  map["status"] = "success";
  map["printer"] =
      "Étiquettes \xE2\x84\x96"
      "1";
  auto answer = jsonResponse(map, 400);
  EXPECT_EQ(answer.status, 400u);
  EXPECT_EQ(answer.body,
            "{\"status\":\"success\",\"printer\":\"Étiquettes \xE2\x84\x96"
            "1\"}");
  EXPECT_EQ(*answer.headers.find("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(*answer.headers.find("content-length"), std::to_string(answer.body.size()));
}

TEST(JsonResponse, ValueWithoutJsonFormFails) {
  boost::json::object map;
  map["width"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(jsonResponse(map), json::NoJsonForm);
  map["width"] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(jsonResponse(map), json::NoJsonForm);
}

TEST(JsonText, RealsAndEscapes) {
  struct Case {
    double value;
    const char* text;
  };
  const Case reals[] = {{101.6, "101.6"},
                        {152.4, "152.4"},
                        {100.0, "100.0"},
                        {0.0, "0.0"},
                        {-2.5, "-2.5"},
                        {1e21, "1e+21"},
                        {1.5e-7, "1.5e-7"},
                        {0.000001, "0.000001"},
                        {123456789012345680000.0, "123456789012345680000.0"},
                        {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : reals)
    EXPECT_EQ(json::formatReal(c.value), c.text) << c.text;

  boost::json::value value =
      boost::json::parse(R"({"a":[1,-2,true,null,"q\"\\\n\u0001/"],"b":{}})");
  EXPECT_EQ(json::encode(value), R"({"a":[1,-2,true,null,"q\"\\\n\u0001/"],"b":{}})");
}

}  // namespace
}  // namespace tovra::api
