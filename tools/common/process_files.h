#pragma once

// What the tools do around the processes they run: where the executable
// lies, running a program to its end, and reading the JSON-lines records
// that the launcher double and the CEF stand-in's scripts write.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared/executable_path.h"
#include "win/scoped_handle.h"

namespace tools_common {

// |path| without its last component and separator; "." when it has none.
inline std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

inline std::wstring ExecutableFolder() {
  return FolderOf(ExecutablePath());
}

// Runs |command| (|program| with its arguments) in |folder| and waits for
// its end: its exit code, or nothing when it could not be started.
inline std::optional<DWORD> RunToEnd(const std::wstring& program,
                                     std::wstring command,
                                     const std::wstring& folder) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                      0, nullptr, folder.c_str(), &startup, &process)) {
    return std::nullopt;
  }
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  WaitForSingleObject(process_handle.Get(), INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process_handle.Get(), &exit_code);
  return exit_code;
}

// The objects of a JSON-lines file, one a line. Only whole lines count, so
// that a file another process is still writing can be read.
inline std::vector<nlohmann::json> ReadJsonLines(const std::wstring& path) {
  std::vector<nlohmann::json> lines;
  ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.IsValid())
    return lines;
  std::string text;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0)
    text.append(buffer, read);
  file.Reset();
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    nlohmann::json line =
        nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
    if (line.is_object())
      lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tools_common
