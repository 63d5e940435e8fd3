// The value tree and its JSON text, as the host's senders and the client's
// answer checks rely on them.

#include <string>

#include <gtest/gtest.h>

#include "anyrpc/anyrpc.h"

namespace {

using anyrpc::AnyRpcException;
using anyrpc::ParseJson;
using anyrpc::ToJson;
using anyrpc::Value;

TEST(AnyRpcValue, ReadingAsTextWhatIsNoTextThrows) {
  Value number(123);
  Value boolean(false);
  Value null(anyrpc::NullType);
  Value nothing;
  Value map;
  map["a"] = 1;
  for (const Value* v : {&number, &boolean, &null, &nothing, &map}) {
    EXPECT_FALSE(v->IsString());
    EXPECT_THROW(v->GetString(), AnyRpcException);
  }
  try {
    number.GetString();
  } catch (const AnyRpcException& e) {
    EXPECT_EQ(anyrpc::AnyRpcErrorValueAccess, e.GetCode());
  }
  EXPECT_THROW(Value("true").GetBool(), AnyRpcException);
  EXPECT_THROW(Value("x")["member"], AnyRpcException);
  EXPECT_THROW(Value(1.5).GetInt(), AnyRpcException);
}

TEST(AnyRpcValue, TextKeepsZeroBytesAndGetStringStopsReadersAtThem) {
  Value v(std::string("ab\0cd", 5));
  ASSERT_TRUE(v.IsString());
  EXPECT_EQ(5u, v.GetStringLength());
  EXPECT_EQ(std::string("ab"), std::string(v.GetString()));
  EXPECT_EQ("\"ab\\u0000cd\"", ToJson(v));
}

TEST(AnyRpcValue, MapsWriteMembersInInsertionOrderAndReplaceInPlace) {
  Value params;
  params["zeta"] = "last";
  params["alpha"] = true;
  params["mid"] = Value(anyrpc::NullType);
  params["zeta"] = 7;
  EXPECT_EQ("{\"zeta\":7,\"alpha\":true,\"mid\":null}", ToJson(params));
  EXPECT_TRUE(params.HasMember("alpha"));
  EXPECT_FALSE(params.HasMember("beta"));
  EXPECT_EQ(3u, params.MemberCount());
}

TEST(AnyRpcValue, NumbersKeepTheirKinds) {
  struct Case {
    const char* text;
    bool is_int, is_int64, is_uint64, is_double;
  } cases[] = {
      {"-1", true, true, false, false},
      {"4294967296", false, true, true, false},
      {"18446744073709551615", false, false, true, false},
      {"-9223372036854775808", false, true, false, false},
      {"1.5", false, false, false, true},
      {"1e400", false, false, false, true},
      {"123456789012345678901234567890", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value v;
    ASSERT_TRUE(ParseJson(c.text, &v));
    EXPECT_TRUE(v.IsNumber());
    EXPECT_EQ(c.is_int, v.IsInt());
    EXPECT_EQ(c.is_int64, v.IsInt64());
    EXPECT_EQ(c.is_uint64, v.IsUint64());
    EXPECT_EQ(c.is_double, v.IsDouble());
  }
  Value v;
  ASSERT_TRUE(ParseJson("18446744073709551615", &v));
  EXPECT_EQ("18446744073709551615", ToJson(v));
  ASSERT_TRUE(ParseJson("-42", &v));
  EXPECT_EQ(-42, v.GetInt());
}

TEST(AnyRpcJson, ParsesEveryKindOfValue) {
  Value v;
  ASSERT_TRUE(
      ParseJson(" {\"s\":\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\","
                "\"a\":[1,-2.5,true,false,null,{}],\"o\":{\"k\":[]}} ",
                &v));
  ASSERT_TRUE(v.IsMap());
  EXPECT_EQ(std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"),
            std::string(v["s"].GetString(), v["s"].GetStringLength()));
  EXPECT_EQ("[1,-2.5,true,false,null,{}]", ToJson(v["a"]));
  EXPECT_EQ("{\"k\":[]}", ToJson(v["o"]));
}

TEST(AnyRpcJson, RefusesMalformedText) {
  const std::string deep_ok(anyrpc::kMaxJsonDepth, '[');
  const std::string deep_bad(100000, '[');
  const char* cases[] = {
      "",
      "   ",
      "{",
      "{\"a\":1,}",
      "[1,]",
      "{\"a\" 1}",
      "{a:1}",
      "01",
      "1.",
      "-",
      "+1",
      ".5",
      "1e",
      "tru",
      "nul",
      "\"unterminated",
      "\"control \x01 char\"",
      "\"bad \\x escape\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "{} {}",
      "[1] x",
      "\xEF\xBB\xBF{}",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Value v("untouched");
    std::string error;
    EXPECT_FALSE(ParseJson(text, &v, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_STREQ("untouched", v.GetString());
  }
  Value v;
  EXPECT_FALSE(ParseJson(deep_bad, &v));
  EXPECT_TRUE(ParseJson(deep_ok + std::string(anyrpc::kMaxJsonDepth, ']'), &v));
  EXPECT_FALSE(ParseJson(
      deep_ok + "[[]]" + std::string(anyrpc::kMaxJsonDepth, ']'), &v));
}

TEST(AnyRpcJson, RepeatedMemberNameKeepsFirstPlaceAndLastValue) {
  Value v;
  ASSERT_TRUE(ParseJson("{\"a\":1,\"b\":2,\"a\":3}", &v));
  EXPECT_EQ("{\"a\":3,\"b\":2}", ToJson(v));
}

}  // namespace
