#pragma once

// The command line of a tool, split as Windows splits it, and its
// "--name=value" switches.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace tools_common {

inline std::vector<std::wstring> Arguments() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv)
    return {};
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  return args;
}

// The value of the first "--name=value" among |args|, or |fallback|.
inline std::wstring SwitchValue(const std::vector<std::wstring>& args,
                                const std::wstring& name,
                                const std::wstring& fallback) {
  const std::wstring prefix = L"--" + name + L"=";
  for (const std::wstring& arg : args) {
    if (arg.compare(0, prefix.size(), prefix) == 0)
      return arg.substr(prefix.size());
  }
  return fallback;
}

}  // namespace tools_common
