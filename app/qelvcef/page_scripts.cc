/*
 * Builds, as text, the scripts the host runs in its pages, and runs a script in a browser's main
 * frame. BlinkScript makes a self-running function that appends one style element and two divs
 * carrying the class 'blink'; the scripts from BlinkAnimationScript later find those divs by that
 * class to set their animation running or paused. JsStringLiteral escapes outside text so that
 * BannerScript can put it into a script as a string, and EnvironmentJson lets only a valid JSON
 * text through.
 */
#include "app/qelvcef/page_scripts.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "include/cef_frame.h"

namespace {

constexpr char kBlinkRunningScript[] =
    "a = document.getElementsByClassName('blink'); for (i = 0; i < a.length; "
    "i++) a[i].style.animationPlayState = 'running';";
// The pause waits on a 3000 ms timer, so the pixels keep changing for three seconds after the stop
// is run.
constexpr char kBlinkPausedScript[] =
    "window.setTimeout(() => {a = document.getElementsByClassName('blink'); "
    "for (i = 0; i < a.length; i++) a[i].style.animationPlayState = 'paused'; "
    "}, 3000);";

// Two one-pixel marks for the hook module, at the page's top left corner
// and one pixel in from its bottom right corner, whose colour changes with
// every frame while their animation runs.
constexpr char kBlinkStyle[] =
    "@keyframes blink_pixel { 50% { background-color: rgba(0, 0, 0, 0.1); } "
    "100% { background-color: rgba(0, 0, 0, 0.2); } } .blink { animation: "
    "blink_pixel 33ms infinite; } .tpl { position: absolute; left: 0px; top: "
    "0px; width: 1px; height: 1px; z-index: 10000; } .brp { position: "
    "absolute; right: 1px; bottom: 1px; width: 1px; height: 1px; z-index: "
    "10000; }";
// Only PipPageBlinkScript uses this, joined in front of kBlinkStyle so that both rules go into the
// same style element.
constexpr char kPipPageStyle[] = "body { background-color: #000; } ";

// |style| is pasted between single quotes with no escaping, so it must hold no single quote,
// backslash or line end; the two constant styles passed in hold none.
std::string BlinkScript(const std::string& style, bool paused) {
  // When paused, each new div starts with its animation stopped, until a script from
  // BlinkAnimationScript(true) sets it running.
  const std::string play_state =
      paused ? "d.style.animationPlayState = 'paused'; " : "";
  return "(function() {"
         " function createBlinkDiv(className) {"
         " var d = document.createElement('div'); d.className = className; " +
         play_state +
         "return d; }"
         " function appendStyle(text) {"
         " var s = document.createElement('style'); s.type = 'text/css';"
         " s.appendChild(document.createTextNode(text));"
         " document.head.appendChild(s); }"
         " appendStyle('" +
         style +
         "');"
         " document.body.appendChild(createBlinkDiv('tpl blink'));"
         " document.body.appendChild(createBlinkDiv('brp blink'));"
         " })();";
}

}  // namespace

void RunInMainFrame(CefRefPtr<CefBrowser> browser, const std::string& script) {
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (!frame || script.empty())
    return;
  // The script is given the frame's current URL as its own and 0 as its starting line.
  frame->ExecuteJavaScript(script, frame->GetURL(), 0);
}

std::string JsStringLiteral(const std::string& text) {
  // Only escapes that JavaScript and JSON read alike, so that the literal
  // can be checked by reading it back as JSON.
  std::string literal = "\"";
  const auto append_escape = [&literal](unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04X", code);
    literal += escaped;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        literal += "\\\\";
        break;
      case '\n':
        literal += "\\n";
        break;
      case '\r':
        literal += "\\r";
        break;
      case '"':
      case '\'':
      case '<':
      case '>':
      case '&':
        append_escape(c);
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          append_escape(c);
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line inside older JavaScript literals.
          append_escape(static_cast<unsigned char>(text[i + 2]) == 0xA8
                            ? 0x2028
                            : 0x2029);
          i += 2;
        } else {
          // Every other byte is copied unchanged, so multi-byte UTF-8 characters pass through as
          // they are.
          literal += static_cast<char>(c);
        }
        break;
    }
  }
  literal += "\"";
  return literal;
}

std::string BannerScript(const std::string& text) {
  // The text comes from the command line and the start URL: it is shown as
  // text, never parsed as markup.
  return "(function() {\n"
         "  function first(tag) {\n"
         "    return document.getElementsByTagName(tag)[0];\n"
         "  }\n"
         "  function addStyle(css) {\n"
         "    var style = document.createElement('style');\n"
         "    style.type = 'text/css';\n"
         "    style.appendChild(document.createTextNode(css));\n"
         "    var head = first('head');\n"
         "    if (head) head.appendChild(style);\n"
         "  }\n"
         "  function element(tag, className) {\n"
         "    var e = document.createElement(tag);\n"
         "    if (className) e.className = className;\n"
         "    return e;\n"
         "  }\n"
         "  var body = first('body');\n"
         "  if (!body) return;\n"
         "  addStyle('div.devmode{position:fixed;z-index:99999;width:100%;"
         "height:100%;text-align:right;padding:6px 80px;font-size:10pt;"
         "color:#999;pointer-events:none;}');\n"
         "  var div = element('div', 'devmode');\n"
         "  var span = element('span');\n"
         "  span.textContent = " +
         JsStringLiteral(text) +
         ";\n"
         "  div.appendChild(span);\n"
         "  body.insertBefore(div, body.firstChild);\n"
         "})();\n";
}

std::string EnvironmentJson(const std::string& environment) {
  const bool is_json = nlohmann::json::accept(environment,
                                              /*ignore_comments=*/false);
  // An accepted text is returned byte for byte, and a text with comments is not accepted. For
  // example "" or "{\"a\":" gives "{}".
  return is_json ? environment : kEmptyEnvironment;
}

std::string MainPageBlinkScript() {
  return BlinkScript(kBlinkStyle, /*paused=*/true);
}

std::string PipPageBlinkScript() {
  // The overlay page's pixels start out running, not paused.
  return BlinkScript(std::string(kPipPageStyle) + kBlinkStyle,
                     /*paused=*/false);
}

std::string BlinkAnimationScript(bool running) {
  return running ? kBlinkRunningScript : kBlinkPausedScript;
}
