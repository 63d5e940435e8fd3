// url_recorder.exe RECORD_FILE URL: appends URL and a line feed to
// RECORD_FILE, the way a browser registered for a scheme would receive it.
// One write per URL, so that a reader never sees half a line.

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3)
    return 2;
  const std::wstring url = argv[2];
  std::string line;
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, url.c_str(), static_cast<int>(url.size()),
                          nullptr, 0, nullptr, nullptr);
  line.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, url.c_str(), static_cast<int>(url.size()),
                      &line[0], size, nullptr, nullptr);
  line += "\n";
  HANDLE file =
      CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 1;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  CloseHandle(file);
  return 0;
}
