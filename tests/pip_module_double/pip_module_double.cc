// A double of the overlay hook module: when loaded into a process whose
// environment names a record file (QELV_TEST_PIP_RECORD), it appends one
// line with what the real module reads from its environment.

#include <windows.h>

#include <string>

#include "win/scoped_handle.h"

namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring(L"<unset>");
}

void Record() {
  const std::wstring path = Variable(L"QELV_TEST_PIP_RECORD");
  if (path == L"<unset>")
    return;
  const std::wstring line = L"pid=" + std::to_wstring(GetCurrentProcessId()) +
                            L" QELV_PID=" + Variable(L"QELV_PID") +
                            L" QELV_PIP_GPU=" + Variable(L"QELV_PIP_GPU") +
                            L" cmd=" + GetCommandLineW() + L"\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), n, nullptr,
                      nullptr);
  ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return;
  DWORD written = 0;
  WriteFile(file.Get(), utf8.data(), static_cast<DWORD>(utf8.size() - 1),
            &written, nullptr);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH)
    Record();
  return TRUE;
}
