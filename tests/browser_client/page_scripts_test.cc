// The scripts the host runs in pages: text from outside the host (the
// command line, the start URL, the launcher service's answers) must reach a
// page as data, never as code. Injected script is where an escaping mistake
// costs most.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/qelvcef/page_scripts.h"
#include "app/shared/process_messages.h"

namespace {

TEST(JsStringLiteralTest, ReadsBackAndCannotLeaveItsString) {
  const std::string texts[] = {
      "plain",
      "'<img src=x onerror=alert(1)>",
      "\"quoted\" and \\back\\slashes\\",
      "line\nend\r\nand\ttab\x01\x7F",
      "</script><script>alert(1)</script><!--",
      "separators \xE2\x80\xA8 and \xE2\x80\xA9 and \xC3\xA9",
      "",
  };
  for (const std::string& text : texts) {
    const std::string literal = JsStringLiteral(text);
    // Only escapes that JavaScript reads as JSON does: the JSON reading is
    // the JavaScript reading.
    EXPECT_EQ(text, nlohmann::json::parse(literal).get<std::string>())
        << literal;
    const std::string inner = literal.substr(1, literal.size() - 2);
    EXPECT_EQ(std::string::npos, inner.find_first_of("\"'<>\n\r")) << literal;
    EXPECT_EQ(std::string::npos, inner.find("\xE2\x80\xA8")) << literal;
  }
}

TEST(BannerScriptTest, ShownAsTextNeverAsMarkup) {
  const std::string script = BannerScript("'<img src=x onerror=alert(1)>");
  EXPECT_NE(std::string::npos,
            script.find("span.textContent = " +
                        JsStringLiteral("'<img src=x onerror=alert(1)>")));
  EXPECT_EQ(std::string::npos, script.find("innerHTML"));
  EXPECT_EQ(std::string::npos, script.find("<img"));
  EXPECT_NE(std::string::npos, script.find("div.devmode{position:fixed;"));
}

TEST(EnvironmentScriptTest, OnlyJsonReachesThePage) {
  const struct {
    const char* answer;
    const char* script;
  } cases[] = {
      {"{\"lang\":\"en\"}", "window.__launcher__.env={\"lang\":\"en\"};"},
      {"{}", "window.__launcher__.env={};"},
      {" [1, 2] ", "window.__launcher__.env= [1, 2] ;"},
      {"", "window.__launcher__.env={};"},
      {"not json", "window.__launcher__.env={};"},
      {"{\"a\":1", "window.__launcher__.env={};"},
      {"{}; alert(1)", "window.__launcher__.env={};"},
      {"{} // comment", "window.__launcher__.env={};"},
      {"{\"a\":\"\xFF\"}", "window.__launcher__.env={};"},
  };
  for (const auto& c : cases) {
    // What the browser sends, as the renderer runs it in the page.
    EXPECT_EQ(c.script, EnvironmentAssignment(EnvironmentJson(c.answer)))
        << c.answer;
  }
}

}  // namespace
