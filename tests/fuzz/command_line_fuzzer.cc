// Fuzz target: the CEF stand-in's command-line splitter, which reads every
// switch the host gets. Beyond not crashing: any list of arguments, each
// quoted and joined, splits back into the same list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/common/command_line_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as UTF-16 code units, as Windows gives a command line.
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);

  // Any text splits; a program is always there when the text is not empty
  // (a command line ends at its first zero unit).
  const std::wstring line = text.substr(0, text.find(L'\0'));
  if (!line.empty() && cef_internal::SplitCommandLine(line).empty())
    std::abort();

  // The text as arguments separated by zero units: quoted and joined after
  // a program, they split back as they were.
  std::vector<std::wstring> args(1);
  for (wchar_t c : text) {
    if (c == 0)
      args.emplace_back();
    else
      args.back() += c;
  }
  std::wstring joined = L"program";
  for (const std::wstring& arg : args)
    joined += L" " + cef_internal::QuoteArgument(arg);
  const std::vector<std::wstring> back = cef_internal::SplitCommandLine(joined);
  if (back.size() != args.size() + 1 ||
      !std::equal(args.begin(), args.end(), back.begin() + 1)) {
    std::abort();
  }
  return 0;
}
