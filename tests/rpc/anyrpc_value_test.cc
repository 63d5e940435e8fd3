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

// Every kind that is not text (a number, a boolean, an explicit null, a default-made value and a
// map) must say IsString is false and throw on GetString rather than hand back a pointer.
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
  // The thrown exception carries AnyRpcErrorValueAccess as its code, so a caller can tell a
  // wrong-kind read from other failures.
  try {
    number.GetString();
  } catch (const AnyRpcException& e) {
    EXPECT_EQ(anyrpc::AnyRpcErrorValueAccess, e.GetCode());
  }
  // No accessor converts between kinds: the text "true" is no boolean, a member lookup on text
  // throws instead of turning it into a map, and 1.5 is not cut down to an int.
  EXPECT_THROW(Value("true").GetBool(), AnyRpcException);
  EXPECT_THROW(Value("x")["member"], AnyRpcException);
  EXPECT_THROW(Value(1.5).GetInt(), AnyRpcException);
}

// The value keeps all 5 bytes of "ab\0cd", but GetString returns a plain C pointer, so any reader
// that goes by the terminating zero sees only "ab".
TEST(AnyRpcValue, TextKeepsZeroBytesAndGetStringStopsReadersAtThem) {
  Value v(std::string("ab\0cd", 5));
  ASSERT_TRUE(v.IsString());
  EXPECT_EQ(5u, v.GetStringLength());
  // std::string built from a const char* stops at the first zero, which leaves "ab".
  EXPECT_EQ(std::string("ab"), std::string(v.GetString()));
  EXPECT_EQ("\"ab\\u0000cd\"", ToJson(v));
}

// Members are written in the order they were first set; setting "zeta" again replaces its value in
// its first place, so it stays first with 7 and the count stays 3.
TEST(AnyRpcValue, MapsWriteMembersInInsertionOrderAndReplaceInPlace) {
  Value params;
  params["zeta"] = "last";
  params["alpha"] = true;
  // A member set to an explicit null still counts as a member and is written as null.
  params["mid"] = Value(anyrpc::NullType);
  params["zeta"] = 7;
  EXPECT_EQ("{\"zeta\":7,\"alpha\":true,\"mid\":null}", ToJson(params));
  EXPECT_TRUE(params.HasMember("alpha"));
  EXPECT_FALSE(params.HasMember("beta"));
  EXPECT_EQ(3u, params.MemberCount());
}

// Each parsed number reports every integer kind it fits. -1 fits int and int64 but, being
// negative, not uint64; 4294967296 (2^32) is too big for int; 2^64-1 fits only uint64; -2^63 fits
// only int64; fractions, 1e400 and very long digit runs are accepted as doubles.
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
  // 18446744073709551615 is written back digit for digit, which a double could not do because its
  // nearest value is 2^64.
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
  // The comparison uses GetStringLength because the text is checked as a byte run, not as a C
  // string.
  EXPECT_EQ(std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"),
            std::string(v["s"].GetString(), v["s"].GetStringLength()));
  EXPECT_EQ("[1,-2.5,true,false,null,{}]", ToJson(v["a"]));
  EXPECT_EQ("{\"k\":[]}", ToJson(v["o"]));
}

// A failed parse returns false, gives a non-empty error and leaves the target value as it was,
// with no partial result written.
TEST(AnyRpcJson, RefusesMalformedText) {
  const std::string deep_ok(anyrpc::kMaxJsonDepth, '[');
  const std::string deep_bad(100000, '[');
  // These cases are refused: empty or blank text, trailing commas, unquoted names, a leading zero,
  // incomplete numbers, a plus sign, a bare dot, cut-off literals, a raw control byte in a string,
  // unknown or short escapes, lone or badly paired surrogates, text after the value, and a UTF-8
  // byte order mark.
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
    // The target starts as text so the last check can see that a refused parse did not touch it.
    Value v("untouched");
    std::string error;
    EXPECT_FALSE(ParseJson(text, &v, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_STREQ("untouched", v.GetString());
  }
  Value v;
  EXPECT_FALSE(ParseJson(deep_bad, &v));
  // Exactly kMaxJsonDepth nested arrays are accepted; two levels more are refused, as are 100000
  // unclosed ones.
  EXPECT_TRUE(ParseJson(deep_ok + std::string(anyrpc::kMaxJsonDepth, ']'), &v));
  EXPECT_FALSE(ParseJson(
      deep_ok + "[[]]" + std::string(anyrpc::kMaxJsonDepth, ']'), &v));
}

// When a member name repeats, the member keeps the place of its first appearance and takes the
// value of its last.
TEST(AnyRpcJson, RepeatedMemberNameKeepsFirstPlaceAndLastValue) {
  const struct {
    std::string text;
    std::string parsed;
  } cases[] = {
      {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
      // Names are compared whole: a zero byte does not end them.
      {"{\"a\\u0000\":1,\"a\\u0000\":2}", "{\"a\\u0000\":2}"},
      {"{\"a\\u0000x\":1,\"a\\u0000y\":2,\"a\":3,\"a\\u0000x\":4}",
       "{\"a\\u0000x\":4,\"a\\u0000y\":2,\"a\":3}"},
      {"{\"\\u0000\":{\"\\u0000\":1,\"\\u0000\":[]},\"\\u0000\":{}}",
       "{\"\\u0000\":{}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v;
    ASSERT_TRUE(ParseJson(c.text, &v));
    EXPECT_EQ(c.parsed, ToJson(v));
  }

  // Many names, each given twice: every one keeps its place and its last
  // value.
  std::string text = "{";
  // Round 0 writes name0 to name19999 with the value 0 and round 1 writes them all again with 1,
  // each pair followed by a comma.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i)
      text +=
          "\"name" + std::to_string(i) + "\":" + std::to_string(round) + ",";
  }
  // The last character is the comma after the final pair; turning it into "}" closes the object.
  text.back() = '}';
  Value v;
  ASSERT_TRUE(ParseJson(text, &v));
  ASSERT_EQ(20000u, v.MemberCount());
  // MemberBegin points into one contiguous array, so index 19999 is the last member, and it must
  // still be name19999 from the first round.
  EXPECT_EQ("name19999", v.MemberBegin()[19999].name);
  for (const anyrpc::Member* m = v.MemberBegin(); m != v.MemberEnd(); ++m)
    ASSERT_EQ(1, m->value.GetInt()) << m->name;
}

// Raw bytes inside strings go through a UTF-8 check that accepts the edge values of each sequence
// length and refuses overlong forms, surrogates, code points above U+10FFFF and broken sequences.
TEST(AnyRpcJson, StringsMustBeWellFormedUtf8) {
  const char* accepted[] = {
      "\xC3\xA9",          // U+00E9
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800
      "\xED\x9F\xBF",      // U+D7FF, below the surrogates
      "\xEE\x80\x80",      // U+E000, above them
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF4\x8F\xBF\xBF",  // U+10FFFF
  };
  for (const char* bytes : accepted) {
    SCOPED_TRACE(bytes);
    Value v;
    // The bytes sit between "a" and "z", so the check has to pick up again correctly after the
    // sequence ends.
    ASSERT_TRUE(ParseJson(std::string("[\"a") + bytes + "z\"]", &v));
    EXPECT_EQ(std::string("a") + bytes + "z", v[0].GetString());
  }
  const char* refused[] = {
      "\x80",              // continuation byte first
      "\xBF",              //
      "\xC0\xAF",          // overlong "/"
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong U+07FF
      "\xED\xA0\x80",      // U+D800, a surrogate
      "\xED\xBF\xBF",      // U+DFFF
      "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xFF",              //
      "\xC3",              // cut short by the quote
      "\xE2\x82",          //
      "\xF0\x9F\x98",      //
      "\xC3\x28",          // a continuation that is none
      "\xE2\x28\xA1",      //
  };
  for (const char* bytes : refused) {
    // PrintToString escapes the bytes for the trace message, since they are not valid text.
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    Value v;
    std::string error;
    // No "z" follows here, so the cut-off sequences run straight into the closing quote; the error
    // text must match exactly.
    EXPECT_FALSE(ParseJson(std::string("[\"a") + bytes + "\"]", &v, &error));
    EXPECT_EQ("invalid UTF-8 in string", error);
    // In a member name too.
    EXPECT_FALSE(ParseJson(std::string("{\"") + bytes + "\":1}", &v));
  }
}

// Assigning a value from itself, by move or by copy, keeps what it held.
TEST(AnyRpcValue, AssigningAValueFromInsideItselfKeepsWhatItHeld) {
  Value v;
  v["a"]["b"] = "deep";
  v["c"] = 1;
  Value& self = v;
  v = std::move(self);
  EXPECT_EQ("{\"a\":{\"b\":\"deep\"},\"c\":1}", ToJson(v));
  v = self;
  EXPECT_EQ("{\"a\":{\"b\":\"deep\"},\"c\":1}", ToJson(v));

  // A member or an element taking the place of the value that holds it.
  v = std::move(v["a"]);
  EXPECT_EQ("{\"b\":\"deep\"}", ToJson(v));
  Value list;
  // Indexing an empty value by number makes it an array and grows it, so list becomes
  // [["inner"],2] before its first element replaces it.
  list[0][0] = "inner";
  list[1] = 2;
  list = std::move(list[0]);
  EXPECT_EQ("[\"inner\"]", ToJson(list));
  Value copied;
  copied["x"]["y"] = true;
  // The same works by copy: the member's map is copied out before copied's old contents go.
  copied = copied["x"];
  EXPECT_EQ("{\"y\":true}", ToJson(copied));
  Value text("t");
  Value& same = text;
  // A plain text value moved into itself still holds "t".
  text = std::move(same);
  EXPECT_STREQ("t", text.GetString());
}

}  // namespace
