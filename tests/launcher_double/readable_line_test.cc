/*
 * Checks that ReadableLine turns each JSON record the launcher double writes into one line:
 * elapsed seconds, who talks to whom, what happened and the answer. It also checks that
 * TerminalSafe escapes control and invisible characters and malformed UTF-8 before they reach a
 * terminal. Record parses into ordered_json, so keys keep their written order, and the expected
 * lines list parameters in that order. The first test walks one case per event kind, including an
 * unknown one. The second feeds hostile bytes to TerminalSafe directly and then through the fields
 * of web and rpc records.
 */
#include "tools/launcher_double/readable_line.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using launcher_double::ReadableLine;
using launcher_double::TerminalSafe;
using nlohmann::ordered_json;

// A record as the double writes it, from JSON text.
ordered_json Record(const char* text) {
  // The default parse throws on malformed text, so a typo in a case's JSON fails the test loudly
  // instead of yielding an empty record.
  return ordered_json::parse(text);
}

// Seconds are t_ms divided by 1000 with three decimals, right-aligned in eight characters: 3 gives
// "   0.003" and 61234 gives "  61.234". Handles and message numbers are shown in hex: 65636 is
// 0x10064, 4660 is 0x1234, 32778 is 0x800A and 32772 is 0x8004. The exit code 3221225477 keeps its
// decimal form, followed by its hex form 0xC0000005.
TEST(LauncherDoubleReadableLine, SaysWhoToWhomWhatAndTheAnswer) {
  // Each case pairs a raw JSON record with the exact line expected for it.
  struct Case {
    const char* record;
    const char* line;
  } cases[] = {
      {R"({"event":"start","t_ms":3,"pid":40,"rpc_port":5001,"web_port":5002,
           "socket_port":5003,"window":65636,"window_class":"qelvwndclass",
           "web_root":"C:\\r","host_path":"C:\\q.exe",
           "host_args":["--launcher-pid=40","--start-url=http://127.0.0.1:5002/main.html"],
           "host_command_line":"q.exe","host_pid":44,
           "pip_hook":{"name":"Local\\x","signalled":true}})",
       "   0.003s  launcher          started  host_pid=44 rpc_port=5001 "
       "web_port=5002 socket_port=5003 window=0x10064 qelvwndclass "
       "start_url=http://127.0.0.1:5002/main.html overlay_hook_event=set"},
      {R"({"event":"rpc","t_ms":412,"seq":3,"conn":1,
           "method":"set-window-handle","type":"event","id":3,
           "rpc_method":"ProcessRpcMessage",
           "payload":{"method":"set-window-handle","type":"event",
                      "params":{"window_handle":4660},"pid":44,"offset":99},
           "payload_text":"{}","stamp":{"result":"ok","step":"current"},
           "request":{"line":"POST / HTTP/1.1","headers":[],"body":"{}"},
           "answer":{"result":true,"source":"default"}})",
       "   0.412s  host -> service   set-window-handle  window_handle=0x1234  "
       "-> true"},
      // Texts bare unless empty or spaced; a refused stamp is shown.
      {R"({"event":"rpc","t_ms":1500,"method":"get-login-url",
           "rpc_method":"ProcessRpcMessage",
           "payload":{"method":"get-login-url","params":{"starting-up":true,
                      "note":"a b","empty":""}},
           "payload_text":"{}","stamp":{"result":"wrong_pid"},
           "answer":{"result":"https://login.example/a","source":"script"}})",
       "   1.500s  host -> service   get-login-url  starting-up=true "
       "note=\"a b\" empty=\"\" stamp=wrong_pid  -> "
       "\"https://login.example/a\""},
      {R"({"event":"rpc","t_ms":20,"method":"can-close-app",
           "rpc_method":"ProcessRpcMessage","payload":{"method":"x"},
           "payload_text":"{}","stamp":{"result":"ok"},
           "answer":{"error":{"code":-32000,"message":"busy"},"status":500,
                     "delay_ms":200,"close":true,"source":"script"}})",
       "   0.020s  host -> service   can-close-app  -> HTTP 500 error -32000 "
       "busy after 200 ms, closed"},
      {R"({"event":"rpc","t_ms":21,"method":null,"rpc_method":"Other",
           "payload":null,"payload_text":"[1]","stamp":{"result":"no_payload"},
           "answer":{"error":{"code":-32601,"message":"Method not found"},
                     "source":"double"}})",
       "   0.021s  host -> service   (no method)  rpc_method=Other "
       "(payload is no JSON object) stamp=no_payload  -> error -32601 Method "
       "not found"},
      {R"({"event":"rpc","t_ms":22,"method":"a","rpc_method":"ProcessRpcMessage",
           "payload":{"method":"a"},"payload_text":"{}","stamp":{"result":"ok"},
           "answer":{"drop":true,"source":"script"}})",
       "   0.022s  host -> service   a  -> dropped"},
      {R"({"event":"rpc","t_ms":23,"method":"a","rpc_method":"ProcessRpcMessage",
           "payload":{"method":"a"},"payload_text":"{}","stamp":{"result":"ok"},
           "answer":{"raw":"HTTP/1.1 200 OK\r\n\r\n","source":"script"}})",
       "   0.023s  host -> service   a  -> raw reply (19 bytes)"},
      {R"({"event":"rpc_bad_request","t_ms":5,"conn":2,"reason":"no length"})",
       "   0.005s  host -> service   bad request  \"no length\"  -> 400, "
       "closed"},
      {R"({"event":"rpc_connection_closed","t_ms":6,"conn":2})",
       "   0.006s  host -> service   connection closed  conn=2"},
      {R"({"event":"web","t_ms":7,"conn":1,"method":"GET",
           "target":"/main.html","status":200,"bytes":1234})",
       "   0.007s  host -> web       GET /main.html  -> 200 (1234 bytes)"},
      {R"({"event":"web_bad_request","t_ms":8,"conn":1,"reason":"bad line"})",
       "   0.008s  host -> web       bad request  \"bad line\"  -> 400, "
       "closed"},
      {R"({"event":"window_message","t_ms":9,"msg":32778,
           "name":"main_window_destroyed","wparam":0,"lparam":-1,"sent":false})",
       "   0.009s  host -> launcher  0x800A main_window_destroyed  wparam=0 "
       "lparam=-1 (posted)"},
      {R"({"event":"command","t_ms":10,"msg":32772,"wparam":0,"lparam":0,
           "target":4660,"post":false,"result":1})",
       "   0.010s  launcher -> host  0x8004  wparam=0 lparam=0 window=0x1234 "
       "(sent)  -> 1"},
      {R"({"event":"command","t_ms":11,"msg":32772,"wparam":0,"lparam":0,
           "target":0,"post":true,"error":"no main window handle yet"})",
       "   0.011s  launcher -> host  0x8004  wparam=0 lparam=0 window=0x0 "
       "(posted)  -> error \"no main window handle yet\""},
      {R"({"event":"pip_hook","t_ms":12,"signalled":false,
           "reason":"after_method:activate-game","done":false})",
       "   0.012s  launcher          overlay hook event reset  "
       "after_method:activate-game (not done: no event)"},
      {R"({"event":"host_start_failed","t_ms":13,"error":2})",
       "   0.013s  launcher          host did not start  error=2"},
      {R"({"event":"host_exit","t_ms":61234,"exit_code":3221225477})",
       "  61.234s  host              exited  exit_code=3221225477 "
       "(0xC0000005)"},
      {R"({"event":"exit","t_ms":14,"reason":"after_ms","exit_code":9,
           "host_running":true})",
       "   0.014s  launcher          ends  reason=after_ms exit_code=9 (host "
       "left running)"},
      // A kind this does not know yet still shows what it holds.
      {R"({"event":"new_kind","t_ms":15,"a":1,"b":"x"})",
       "   0.015s  launcher          new_kind  a=1 b=x"},
  };
  // The record is streamed into the failure message so a mismatch names its case. The raw reply
  // case counts the bytes of the string after JSON unescaping: "HTTP/1.1 200 OK" is 15 and the two
  // CR LF pairs add 4, giving 19.
  for (const Case& c : cases)
    EXPECT_EQ(ReadableLine(Record(c.record)), c.line) << c.record;
}

TEST(LauncherDoubleReadableLine, KeepsHostileTextsOffTheTerminal) {
  struct Case {
    std::string text;
    const char* safe;
  } cases[] = {
      {"plain \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
       "plain \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"\x1B]0;title\x07", "\\u{001B}]0;title\\u{0007}"},
      {"a\r\nb\tc\x7F", "a\\u{000D}\\u{000A}b\\u{0009}c\\u{007F}"},
      {std::string("nul\0x", 5), "nul\\u{0000}x"},
      {"\xC2\x9BJ", "\\u{009B}J"},                   // C1 control sequence
      {"\xE2\x80\xAEgpj.exe", "\\u{202E}gpj.exe"},   // right-to-left override
      {"\xE2\x80\xA8", "\\u{2028}"},                 // line separator
      {"\x9BJ", "\\x9BJ"},                           // a lone C1 byte
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong "/"
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"cut \xE2\x82", "cut \\xE2\\x82"},            // cut short
  };
  // The limit of 100 exceeds every case, so no case here is cut.
  for (const Case& c : cases)
    EXPECT_EQ(TerminalSafe(c.text, 100), c.safe) << c.safe;

  // Cut by characters, never inside one.
  EXPECT_EQ(TerminalSafe("ab\xC3\xA9xy", 3), "ab\xC3\xA9...");
  // The limit counts characters, not bytes. In the line above, "ab" plus the two-byte character
  // fill 3, and "..." marks the cut. Here "abc" is exactly at the limit, so it keeps no ellipsis.
  EXPECT_EQ(TerminalSafe("abc", 3), "abc");

  // Whatever the host or a page chose reaches the line made safe: a page's
  // address, a message name, a parameter's name and value, an answer.
  ordered_json web =
      Record(R"({"event":"web","t_ms":1,"status":404,"bytes":4})");
  // The method and target are set after parsing because JSON text with an invalid UTF-8 byte such
  // as \xFF is rejected by parse, while assigning a std::string stores its bytes unchanged.
  web["method"] = "GET";
  web["target"] = "/\x1B[2J\xE2\x80\xAEx\xFF";
  // Only the target is escaped; the status and byte count print as in any web line.
  EXPECT_EQ(ReadableLine(web),
            "   0.001s  host -> web       GET /\\u{001B}[2J\\u{202E}x\\xFF  "
            "-> 404 (4 bytes)");
  ordered_json rpc = Record(
      R"({"event":"rpc","t_ms":2,"rpc_method":"ProcessRpcMessage",
          "payload_text":"{}","stamp":{"result":"ok"},"answer":{}})");
  // A method name is escaped like any other text, so a CR LF cannot end the line early.
  rpc["method"] = "m\r\n";
  rpc["payload"] = {
      {"params", {{"k\x1B", "v\nw"}, {"n", ordered_json::array({"\x07"})}}}};
  // A string answer is quoted, and its contents are escaped inside the quotes.
  rpc["answer"]["result"] = "\xE2\x80\xAEred";
  EXPECT_EQ(ReadableLine(rpc),
            "   0.002s  host -> service   m\\u{000D}\\u{000A}  "
            "k\\u{001B}=v\\u{000A}w n=[\"\\u0007\"]  -> "
            "\"\\u{202E}red\"");
}

}  // namespace
