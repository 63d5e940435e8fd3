#include "src/common/command_line_text.h"

namespace cef_internal {
namespace {

bool IsWindowsSpace(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& text) {
  std::vector<std::wstring> argv;
  const wchar_t* s = text.c_str();
  if (!*s)
    return argv;

  // The program ends at the next quote, or at white space; no escapes.
  std::wstring program;
  if (*s == L'"') {
    ++s;
    while (*s && *s != L'"')
      program += *s++;
    if (*s == L'"')
      ++s;
  } else {
    while (*s && !IsWindowsSpace(*s))
      program += *s++;
  }
  argv.push_back(program);
  while (IsWindowsSpace(*s))
    ++s;
  if (!*s)
    return argv;

  // 2n backslashes and a quote: n backslashes, and the quote opens or closes
  // a quoted part; 2n+1 backslashes and a quote: n backslashes and a literal
  // quote; other backslashes stay. Runs of quotes count in threes: the
  // third quote of a run is a literal quote.
  std::wstring arg;
  size_t backslashes = 0;
  int quotes = 0;
  while (*s) {
    if (IsWindowsSpace(*s) && quotes == 0) {
      argv.push_back(arg);
      arg.clear();
      backslashes = 0;
      while (IsWindowsSpace(*s))
        ++s;
      if (!*s)
        return argv;
    } else if (*s == L'\\') {
      arg += *s++;
      ++backslashes;
    } else if (*s == L'"') {
      if (backslashes % 2 == 0) {
        arg.resize(arg.size() - backslashes / 2);
        ++quotes;
      } else {
        arg.resize(arg.size() - backslashes / 2 - 1);
        arg += L'"';
      }
      ++s;
      backslashes = 0;
      while (*s == L'"') {
        if (++quotes == 3) {
          arg += L'"';
          quotes = 0;
        }
        ++s;
      }
      if (quotes == 2)
        quotes = 0;
    } else {
      arg += *s++;
      backslashes = 0;
    }
  }
  argv.push_back(arg);
  return argv;
}

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\\\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == L'\\') {
      // Backslashes before a quote or the closing quote are doubled.
      size_t end = i;
      while (end < arg.size() && arg[end] == L'\\')
        ++end;
      const size_t count = end - i;
      const bool before_quote = end == arg.size() || arg[end] == L'"';
      out.append(before_quote ? count * 2 : count, L'\\');
      i = end - 1;
    } else if (arg[i] == L'"') {
      out += L"\\\"";
    } else {
      out += arg[i];
    }
  }
  out += L'"';
  return out;
}

}  // namespace cef_internal
