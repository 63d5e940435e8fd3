#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qelv_test {

// Registers url_recorder.exe (beside the test) as the system's handler for
// "http", "https" and "steam" links in the Wine prefix, so that what the
// host hands to ShellExecuteA can be read back; the earlier registration
// comes back with the object. The registration is the whole session's:
// tests that make one need the CTest property RESOURCE_LOCK url_handler.
class ScopedUrlRecorder {
 public:
  ScopedUrlRecorder();
  ~ScopedUrlRecorder();
  ScopedUrlRecorder(const ScopedUrlRecorder&) = delete;
  ScopedUrlRecorder& operator=(const ScopedUrlRecorder&) = delete;

  bool ok() const { return ok_; }
  // The arguments of each call of the handler so far, in order: a link
  // handed over whole is one argument.
  std::vector<std::vector<std::string>> Calls() const;
  // The URLs opened so far, in order: each call's first argument.
  std::vector<std::string> Urls() const;
  // Waits until the handler was called at least |count| times.
  bool WaitForUrls(size_t count, DWORD timeout_ms) const;
  void Clear();

 private:
  struct Saved {
    std::wstring scheme;
    bool existed = false;
    std::wstring command;
    // Whether the scheme had a key of its own before (else it goes whole).
    bool scheme_existed = false;
  };

  bool ok_ = false;
  std::wstring record_path_;
  std::vector<Saved> saved_;
};

}  // namespace qelv_test
