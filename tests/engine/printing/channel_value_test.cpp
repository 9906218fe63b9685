/*
 * Pins down how channel values become JSON text: maps keep the order in which keys were first set,
 * lists and maps nest, and values without a JSON form make toJson throw.
 */
#include "engine/printing/channel_value.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <limits>

#include "engine/codec/json.hpp"

namespace tovra::printing {
namespace {

TEST(ChannelValueTest, MapKeepsInsertionOrderAndReplacesInPlace) {
  ChannelMap map{{"zeta", 1}, {"alpha", true}, {"mid", "x"}};
  map.set("alpha", 2.5);
  map.set("omega", ChannelValue{});
  EXPECT_EQ(json::encode(toJson(map)), R"({"zeta":1,"alpha":2.5,"mid":"x","omega":null})");
}

TEST(ChannelValueTest, NestedValuesHaveTheirJsonForm) {
  // The real 100.0 must keep its decimal point, so that it does not read back as an integer.
  ChannelValue value = ChannelList{ChannelMap{{"w", 101.6}, {"whole", 100.0}}, "t", false};
  EXPECT_EQ(json::encode(toJson(value)), R"([{"w":101.6,"whole":100.0},"t",false])");
}

TEST(ChannelValueTest, BytesAndNonFiniteRealsHaveNoJsonForm) {
  // The last case buries empty Bytes two levels deep, so the refusal must also come from nested
  // values.
  const ChannelValue cases[] = {
      Bytes{1, 2, 3},
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      ChannelMap{{"deep", ChannelList{Bytes{}}}},
  };
  for (const auto& value : cases) {
    EXPECT_THROW(toJson(value), json::NoJsonForm) << value.typeName();
  }
}

}  // namespace
}  // namespace tovra::printing
