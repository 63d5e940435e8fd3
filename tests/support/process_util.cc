/*
 * File and process helpers for tests: the executable's folder, whole-file writes and shared reads,
 * numbered temp paths, and ChildProcess. ChildProcess starts a command line (optionally with
 * output and error sent to one file), waits for its exit code and terminates it when the object
 * goes.
 */
#include "tests/support/process_util.h"

#include <cstdio>
#include <vector>

#include "app/shared/executable_path.h"

namespace qelv_test {

std::wstring ExecutableFolder() {
  const std::wstring path = ExecutablePath();
  return path.substr(0, path.find_last_of(L"\\/"));
}

bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (!file)
    return false;
  DWORD written = 0;
  // A short write counts as failure; the size is cast to DWORD.
  return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr) &&
         written == text.size();
}

std::string ReadSharedFile(const std::wstring& path) {
  ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return {};
  std::string text;
  char chunk[16384];
  DWORD read = 0;
  // Reads until ReadFile fails or reports zero bytes at the end; a file that cannot be opened
  // gives an empty string.
  while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
    text.append(chunk, read);
  return text;
}

ChildProcess::~ChildProcess() {
  // Ended before its handle goes with the object.
  Kill();
}

bool ChildProcess::Start(const std::wstring& command_line,
                         const std::wstring& stderr_file) {
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  ScopedHandle err;
  if (!stderr_file.empty()) {
    // The handle is made inheritable so the child can write both its output and its error to it;
    // CreateProcessW is told to inherit handles only when err holds one.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    err.Reset(CreateFileW(stderr_file.c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = err.Get();
    si.hStdError = err.Get();
  }
  // CreateProcessW may write into the command line, so it gets a writable, null-terminated copy.
  std::vector<wchar_t> buffer(command_line.begin(), command_line.end());
  buffer.push_back(0);
  PROCESS_INFORMATION pi = {};
  const BOOL ok =
      CreateProcessW(nullptr, buffer.data(), nullptr, nullptr,
                     err.Get() != nullptr, 0, nullptr, nullptr, &si, &pi);
  if (!ok)
    return false;
  ScopedHandle thread(pi.hThread);
  process_.Reset(pi.hProcess);
  pid_ = pi.dwProcessId;
  return true;
}

int ChildProcess::Wait(DWORD timeout_ms) {
  if (!process_ ||
      WaitForSingleObject(process_.Get(), timeout_ms) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.Get(), &code);
  return static_cast<int>(code);
}

bool ChildProcess::Running() const {
  return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
  if (Running()) {
    // Exit code 99 marks a killed process; waits up to five seconds for it to end.
    TerminateProcess(process_.Get(), 99);
    WaitForSingleObject(process_.Get(), 5000);
  }
}

std::wstring TempFilePath(const std::wstring& prefix) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  static LONG counter = 0;
  // For example, prefix L"out" in process 1234 gives <temp>out_1234_1.txt, then _2; the counter is
  // shared by all calls in the process.
  return std::wstring(dir) + prefix + L"_" +
         std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(InterlockedIncrement(&counter)) + L".txt";
}

}  // namespace qelv_test
