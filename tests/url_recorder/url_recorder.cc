// url_recorder.exe RECORD_FILE ARGUMENT...: appends one line to RECORD_FILE,
// a JSON array of the arguments after the record file, as a program
// registered for a scheme receives them. A link handed over whole is one
// argument; a link that the system's command line split is several. One
// write per call, so that a reader never sees half a line.

#include <windows.h>

#include <string>

#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "tools/common/utf8_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2)
    return 2;
  nlohmann::json arguments = nlohmann::json::array();
  for (int i = 2; i < argc; ++i)
    arguments.push_back(tools_common::Utf8(argv[i]));
  // Arguments that are no valid UTF-16 still make a line.
  const std::string line =
      arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
      "\n";
  ScopedHandle file(CreateFileW(argv[1], FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return 1;
  DWORD written = 0;
  WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  return 0;
}
