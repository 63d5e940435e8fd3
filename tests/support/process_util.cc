#include "tests/support/process_util.h"

#include <cstdio>
#include <vector>

namespace test_support {

std::wstring BesideExecutable(const std::wstring& name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
  return dir + name;
}

ChildProcess::~ChildProcess() {
  if (process_) {
    Kill();
    CloseHandle(process_);
  }
}

bool ChildProcess::Start(const std::wstring& command_line,
                         const std::wstring& stderr_file) {
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  HANDLE err = nullptr;
  if (!stderr_file.empty()) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    err = CreateFileW(stderr_file.c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = err;
    si.hStdError = err;
  }
  std::vector<wchar_t> buffer(command_line.begin(), command_line.end());
  buffer.push_back(0);
  PROCESS_INFORMATION pi = {};
  const BOOL ok = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr,
                                 err != nullptr, 0, nullptr, nullptr, &si, &pi);
  if (err)
    CloseHandle(err);
  if (!ok)
    return false;
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  return true;
}

int ChildProcess::Wait(DWORD timeout_ms) {
  if (!process_ || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

bool ChildProcess::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
  if (Running()) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
}

std::string ReadFileText(const std::wstring& path) {
  std::string text;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f)
    return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    text.append(buffer, n);
  fclose(f);
  return text;
}

std::wstring TempFilePath(const std::wstring& prefix) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  static LONG counter = 0;
  return std::wstring(dir) + prefix + L"_" +
         std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(InterlockedIncrement(&counter)) + L".txt";
}

}  // namespace test_support
