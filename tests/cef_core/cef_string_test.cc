/*
 * Checks CefString conversions between UTF-8, UTF-16 and wide strings, the replacement of
 * malformed input, comparison with narrow literals, and how a CefString built from a pointer
 * writes into the string it points at while its copies own their text.
 */
#include "include/internal/cef_string.h"

#include <gtest/gtest.h>

TEST(CefStringTest, Utf8RoundTrips) {
  const std::string cases[] = {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC 5",
                               "\xF0\x9F\x8E\xAE game"};
  for (const auto& text : cases) {
    CefString s(text);
    EXPECT_EQ(text, s.ToString());
    EXPECT_EQ(text, CefString(s.ToWString()).ToString());
  }
  EXPECT_EQ(2u, CefString("\xF0\x9F\x8E\xAE").length());  // surrogate pair
}

TEST(CefStringTest, InvalidUtf8BecomesReplacementCharacter) {
  // The literal is split so that the b is not read as a further hex digit of the escape.
  EXPECT_EQ(u"a\uFFFDb", CefString("a\xFF"
                                   "b")
                             .ToString16());
  EXPECT_EQ(u"a\uFFFD", CefString("a\xE2\x82").ToString16());
  EXPECT_EQ(u"\uFFFD", CefString("\xC0\xAF").ToString16());  // overlong
  const char16_t lone[] = {u'x', 0xD800, 0};
  EXPECT_EQ("x\xEF\xBF\xBD", CefString(lone).ToString());
}

TEST(CefStringTest, ComparesAndConverts) {
  CefString s(L"type");
  EXPECT_TRUE(s == "type");
  EXPECT_FALSE(s == "Type");
  std::string narrow = s;
  std::wstring wide = s;
  EXPECT_EQ("type", narrow);
  EXPECT_EQ(L"type", wide);
  EXPECT_TRUE(CefString().empty());
}

TEST(CefStringTest, AttachedStringWritesThrough) {
  struct {
    CefString field = "old";
  } settings;
  // A temporary built from a pointer is attached, so assigning to it changes settings.field
  // itself.
  CefString(&settings.field) = std::wstring(L"C:\\cache");
  EXPECT_EQ("C:\\cache", settings.field.ToString());
  CefString(&settings.field).clear();
  EXPECT_TRUE(settings.field.empty());
  CefString attached(&settings.field);
  CefString copy(attached);
  copy = "changed";  // a copy is not attached
  EXPECT_TRUE(settings.field.empty());
}
