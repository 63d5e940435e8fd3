/*
 * Turns one JSON event record into a single terminal line of the form "seconds  who  what  details
 * -> answer". Describe picks a per-kind function from the "event" member, and that function fills
 * Parts. Member returns a shared null for absent keys and non-objects, so records with missing or
 * wrongly typed members still render. Every text taken from a record passes through TerminalSafe,
 * which escapes invalid UTF-8 and control or direction-changing characters and cuts at a character
 * count.
 */
#include "tools/launcher_double/readable_line.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace launcher_double {

namespace {

using nlohmann::ordered_json;

// A value longer than this (a page's address, an answer) is cut: the line is
// a summary, the JSON record has it whole.
constexpr size_t kMaxValueChars = 72;
// Names and method names are cut at 40 characters, keys being shorter than values.
constexpr size_t kMaxNameChars = 40;

// Decodes the UTF-8 sequence at |text[*pos]| into |code_point| and moves past
// it; false (moving past one byte) for a byte that starts no valid sequence:
// a stray continuation, an overlong form, a surrogate, past U+10FFFF, cut
// short.
bool NextCodePoint(const std::string& text, size_t* pos, char32_t* code_point) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(*pos);
  size_t length = 0;
  // Some lead bytes narrow the second byte's range. E0 needs A0..BF (lower values are overlong),
  // ED needs 80..9F (higher ones are surrogates), F0 needs 90..BF, and F4 needs 80..8F (higher
  // ones pass U+10FFFF).
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead < 0x80) {
    *code_point = lead;
    ++*pos;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    ++*pos;
    return false;
  }
  // The length check comes before any byte past the lead is read, so a sequence cut off by the end
  // of the text is rejected without reading out of range.
  if (*pos + length > text.size() || byte(*pos + 1) < low ||
      byte(*pos + 1) > high) {
    ++*pos;
    return false;
  }
  // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For C3 A9:
  // (0x03 << 6) | 0x29 = 0xE9.
  char32_t value = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(*pos + i);
    // The second byte was already range-checked; this checks the third and fourth bytes for the
    // 10xxxxxx continuation form.
    if ((next & 0xC0) != 0x80) {
      // Only one byte is skipped, so the following byte is tried afresh. E2 41 gives "\xE2" and
      // then "A".
      ++*pos;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  *pos += length;
  *code_point = value;
  return true;
}

// Characters a terminal acts on, or that reorder or break what follows.
bool IsUnsafe(char32_t c) {
  // C0 controls, DEL and C1 controls, the Arabic letter mark, the left-to-right and right-to-left
  // marks, the line and paragraph separators, the embedding and override controls, and the isolate
  // controls.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string Printf(const char* format, uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

const ordered_json& Member(const ordered_json& object, const char* key) {
  // A static null, so the returned reference stays valid after the call.
  static const ordered_json kNull;
  if (!object.is_object())
    return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string Dump(const ordered_json& value) {
  // The replace handler swaps invalid UTF-8 in strings for a replacement character instead of
  // throwing.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A value as it reads in "name=value": texts bare (quoted when empty or
// spaced), everything else as compact JSON; made safe and cut.
std::string Value(const ordered_json& value) {
  if (!value.is_string())
    return TerminalSafe(Dump(value), kMaxValueChars);
  const std::string text =
      TerminalSafe(value.get_ref<const std::string&>(), kMaxValueChars);
  // A value with a space is quoted so it does not read as several name=value items; quotes inside
  // the text are left as they are.
  if (text.empty() || text.find(' ') != std::string::npos)
    return "\"" + text + "\"";
  return text;
}

// Window handles and message numbers read best in hexadecimal.
std::string Hex(const ordered_json& value) {
  if (value.is_number_unsigned())
    return Printf("0x%" PRIX64, value.get<uint64_t>());
  // A negative integer prints as its 64-bit two's complement, so -1 gives 0xFFFFFFFFFFFFFFFF.
  if (value.is_number_integer())
    return Printf("0x%" PRIX64, static_cast<uint64_t>(value.get<int64_t>()));
  return Value(value);
}

bool IsHandleOrMessage(const std::string& name) {
  // Any name containing "handle" qualifies, such as "process_handle".
  return name == "hwnd" || name == "msg" ||
         name.find("handle") != std::string::npos;
}

// "name=value" for each member of |object| (all of them when |skip| is
// empty).
void AddMembers(const ordered_json& object,
                const std::vector<std::string>& skip,
                std::vector<std::string>* details) {
  if (!object.is_object())
    return;
  for (const auto& [name, value] : object.items()) {
    bool skipped = false;
    for (const std::string& s : skip)
      skipped = skipped || s == name;
    if (skipped)
      continue;
    details->push_back(TerminalSafe(name, kMaxNameChars) + "=" +
                       (IsHandleOrMessage(name) ? Hex(value) : Value(value)));
  }
}

// What went back to the host's call, from the answer the double used.
std::string AnswerText(const ordered_json& answer) {
  std::string text;
  // Only the first present kind is shown, in this order: drop, raw, body, error, result.
  if (Member(answer, "drop") == true) {
    text = "dropped";
  } else if (answer.contains("raw")) {
    const ordered_json& raw = Member(answer, "raw");
    text = "raw reply";
    if (raw.is_string())
      text += " (" + std::to_string(raw.get_ref<const std::string&>().size()) +
              " bytes)";
  } else if (answer.contains("body")) {
    text = "body " + Value(Member(answer, "body"));
  } else if (answer.contains("error")) {
    const ordered_json& error = Member(answer, "error");
    const ordered_json& message = Member(error, "message");
    // An error with a code and a text message reads as "error 5 busy"; any other error shape is
    // shown whole.
    text = "error " +
           (error.contains("code") && message.is_string()
                ? Value(Member(error, "code")) + " " +
                      TerminalSafe(message.get<std::string>(), kMaxValueChars)
                : Value(error));
  } else {
    // As JSON: whether the host got a text or something else matters.
    text = TerminalSafe(Dump(Member(answer, "result")), kMaxValueChars);
  }
  const ordered_json& status = Member(answer, "status");
  // An absent status or 200 adds nothing; status 503 puts "HTTP 503 " in front.
  if (!status.is_null() && status != 200)
    text = "HTTP " + Value(status) + " " + text;
  const ordered_json& delay = Member(answer, "delay_ms");
  if (!delay.is_null())
    text += " after " + Value(delay) + " ms";
  if (Member(answer, "close") == true)
    text += ", closed";
  return text;
}

struct Parts {
  std::string who;   // "host -> service", "launcher", ...
  std::string what;  // the message, request or happening
  std::vector<std::string> details;
  std::string answer;  // empty: none
};

void DescribeRpc(const ordered_json& record, Parts* parts) {
  parts->who = "host -> service";
  const ordered_json& method = Member(record, "method");
  parts->what = method.is_string()
                    ? TerminalSafe(method.get<std::string>(), kMaxNameChars)
                    : "(no method)";
  const ordered_json& rpc_method = Member(record, "rpc_method");
  // rpc_method is listed only when it differs, and an absent one shows as "rpc_method=null".
  if (rpc_method != "ProcessRpcMessage")
    parts->details.push_back("rpc_method=" + Value(rpc_method));
  const ordered_json& payload = Member(record, "payload");
  // A null payload_text means the call had no payload at all. A payload text that is present but
  // did not parse to an object gets its own note.
  if (Member(record, "payload_text").is_null())
    parts->details.push_back("(no payload)");
  else if (!payload.is_object())
    parts->details.push_back("(payload is no JSON object)");
  const ordered_json& params = Member(payload, "params");
  if (params.is_object())
    AddMembers(params, {}, &parts->details);
  else if (!params.is_null())
    parts->details.push_back("params=" + Value(params));
  const ordered_json& stamp = Member(Member(record, "stamp"), "result");
  // An absent stamp result also fails the "ok" test and shows as "stamp=null".
  if (stamp != "ok")
    parts->details.push_back("stamp=" + Value(stamp));
  parts->answer = AnswerText(Member(record, "answer"));
}

void DescribeStart(const ordered_json& record, Parts* parts) {
  parts->who = "launcher";
  parts->what = "started";
  const ordered_json& host_pid = Member(record, "host_pid");
  parts->details.push_back(host_pid.is_null() ? "host not started"
                                              : "host_pid=" + Value(host_pid));
  // The skipped members are either dropped or shown in their own form below; the rest (ports, for
  // example) are listed as they are.
  AddMembers(
      record,
      {"event", "t_ms", "pid", "host_pid", "window", "window_class", "web_root",
       "host_path", "host_args", "host_command_line", "pip_hook"},
      &parts->details);
  const ordered_json& window = Member(record, "window");
  if (!window.is_null()) {
    parts->details.push_back("window=" + Hex(window) + " " +
                             Value(Member(record, "window_class")));
  }
  // Member gives null when "host_args" is missing, and iterating a null JSON value yields nothing.
  for (const ordered_json& arg : Member(record, "host_args")) {
    static const std::string kStartUrl = "--start-url=";
    if (arg.is_string() &&
        arg.get_ref<const std::string&>().rfind(kStartUrl, 0) == 0) {
      parts->details.push_back(
          "start_url=" +
          Value(arg.get<std::string>().substr(kStartUrl.size())));
    }
  }
  const ordered_json& pip_hook = Member(record, "pip_hook");
  if (!pip_hook.is_null()) {
    parts->details.push_back(
        std::string("overlay_hook_event=") +
        (Member(pip_hook, "signalled") == true ? "set" : "reset"));
  }
}

void DescribeCommand(const ordered_json& record, Parts* parts) {
  parts->who = "launcher -> host";
  parts->what = Hex(Member(record, "msg"));
  AddMembers(record,
             {"event", "t_ms", "msg", "target", "post", "result", "error"},
             &parts->details);
  parts->details.push_back("window=" + Hex(Member(record, "target")));
  const bool post = Member(record, "post") == true;
  parts->details.push_back(post ? "(posted)" : "(sent)");
  const ordered_json& error = Member(record, "error");
  if (!error.is_null())
    parts->answer = "error " + Value(error);
  else
    parts->answer = post ? "posted" : Value(Member(record, "result"));
}

void DescribeWindowMessage(const ordered_json& record, Parts* parts) {
  parts->who = "host -> launcher";
  parts->what =
      Hex(Member(record, "msg")) + " " + Value(Member(record, "name"));
  AddMembers(record, {"event", "t_ms", "msg", "name", "sent"}, &parts->details);
  parts->details.push_back(Member(record, "sent") == true ? "(sent)"
                                                          : "(posted)");
}

void DescribeWeb(const ordered_json& record, Parts* parts) {
  parts->who = "host -> web";
  parts->what =
      Value(Member(record, "method")) + " " + Value(Member(record, "target"));
  parts->answer = Value(Member(record, "status")) + " (" +
                  Value(Member(record, "bytes")) + " bytes)";
}

void DescribeBadRequest(const ordered_json& record,
                        const char* who,
                        Parts* parts) {
  parts->who = who;
  parts->what = "bad request";
  parts->details.push_back(Value(Member(record, "reason")));
  parts->answer = "400, closed";
}

void DescribeExitCode(const ordered_json& code, Parts* parts) {
  std::string text = "exit_code=" + Value(code);
  // Exception codes read as hexadecimal (0xC0000005).
  if (code.is_number_unsigned() && code.get<uint64_t>() > 0xFFFF)
    text += " (" + Hex(code) + ")";
  parts->details.push_back(text);
}

Parts Describe(const ordered_json& record) {
  Parts parts;
  const ordered_json& event = Member(record, "event");
  if (event == "rpc") {
    DescribeRpc(record, &parts);
  } else if (event == "rpc_bad_request") {
    DescribeBadRequest(record, "host -> service", &parts);
  } else if (event == "rpc_connection_closed") {
    parts.who = "host -> service";
    parts.what = "connection closed";
    AddMembers(record, {"event", "t_ms"}, &parts.details);
  } else if (event == "web") {
    DescribeWeb(record, &parts);
  } else if (event == "web_bad_request") {
    DescribeBadRequest(record, "host -> web", &parts);
  } else if (event == "window_message") {
    DescribeWindowMessage(record, &parts);
  } else if (event == "command") {
    DescribeCommand(record, &parts);
  } else if (event == "start") {
    DescribeStart(record, &parts);
  } else if (event == "host_start_failed") {
    parts.who = "launcher";
    parts.what = "host did not start";
    AddMembers(record, {"event", "t_ms"}, &parts.details);
  } else if (event == "pip_hook") {
    parts.who = "launcher";
    parts.what = std::string("overlay hook event ") +
                 (Member(record, "signalled") == true ? "set" : "reset");
    parts.details.push_back(Value(Member(record, "reason")));
    if (Member(record, "done") != true)
      parts.details.push_back("(not done: no event)");
  } else if (event == "host_exit") {
    parts.who = "host";
    parts.what = "exited";
    DescribeExitCode(Member(record, "exit_code"), &parts);
  } else if (event == "exit") {
    parts.who = "launcher";
    parts.what = "ends";
    parts.details.push_back("reason=" + Value(Member(record, "reason")));
    DescribeExitCode(Member(record, "exit_code"), &parts);
    if (Member(record, "host_running") == true)
      parts.details.push_back("(host left running)");
  } else {
    // A kind added later: its members, so nothing goes unseen.
    parts.who = "launcher";
    // A non-string or absent event still produces a line.
    parts.what = event.is_string()
                     ? TerminalSafe(event.get<std::string>(), kMaxNameChars)
                     : "(no event)";
    AddMembers(record, {"event", "t_ms"}, &parts.details);
  }
  return parts;
}

std::string Seconds(const ordered_json& t_ms) {
  // A non-integer or negative t_ms counts as 0. 12345 gives "  12.345s", with seconds padded to
  // four places.
  const int64_t signed_ms = t_ms.is_number_integer() ? t_ms.get<int64_t>() : 0;
  const uint64_t ms = signed_ms > 0 ? static_cast<uint64_t>(signed_ms) : 0;
  char text[32];
  std::snprintf(text, sizeof(text), "%4" PRIu64 ".%03" PRIu64 "s", ms / 1000,
                ms % 1000);
  return text;
}

}  // namespace

std::string TerminalSafe(const std::string& text, size_t max_chars) {
  std::string safe;
  size_t pos = 0;
  // Every code point or escaped byte counts as one character. The "..." is added only when more
  // text remains, so exactly max_chars characters come back whole.
  for (size_t chars = 0; pos < text.size(); ++chars) {
    if (chars == max_chars)
      return safe + "...";
    const size_t start = pos;
    char32_t c = 0;
    if (!NextCodePoint(text, &pos, &c))
      safe += Printf("\\x%02" PRIX64, static_cast<unsigned char>(text[start]));
    else if (IsUnsafe(c))
      safe += Printf("\\u{%04" PRIX64 "}", c);
    else
      safe.append(text, start, pos - start);
  }
  return safe;
}

std::string ReadableLine(const ordered_json& record) {
  const Parts parts = Describe(record);
  std::string line = Seconds(Member(record, "t_ms")) + "  " + parts.who;
  // The speakers in one column, so the messages line up below each other.
  constexpr size_t kWhoWidth = 16;
  // A speaker longer than 16 characters is not cut; it just pushes the rest of that line to the
  // right.
  if (parts.who.size() < kWhoWidth)
    line.append(kWhoWidth - parts.who.size(), ' ');
  line += "  " + parts.what;
  // Two spaces before the first detail and one between details, so the details stand apart from
  // the message.
  for (size_t i = 0; i < parts.details.size(); ++i)
    line += (i == 0 ? "  " : " ") + parts.details[i];
  if (!parts.answer.empty())
    line += "  -> " + parts.answer;
  return line;
}

}  // namespace launcher_double
