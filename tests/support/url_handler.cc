/*
 * Points the http, https and steam link commands under HKEY_CLASSES_ROOT at url_recorder.exe while
 * the object lives, and reads back what the recorder wrote. The constructor stores each scheme's
 * earlier state in saved_ before changing it, and the destructor replays saved_ to restore that
 * state, so the two bracket every use. The recorder appends one JSON line per call to
 * record_path_. Calls, Urls and WaitForUrls reread that whole file each time, and Clear deletes it
 * so the count starts again.
 */
#include "tests/support/url_handler.h"

#include <nlohmann/json.hpp>

#include "tests/support/launcher_double_run.h"
#include "tests/support/process_util.h"

namespace qelv_test {

namespace {

constexpr const wchar_t* kSchemes[] = {L"http", L"https", L"steam"};

std::wstring CommandKey(const std::wstring& scheme) {
  return scheme + L"\\shell\\open\\command";
}

// Reads the unnamed value of |key| and returns false when the key is missing, which the
// constructor records as no earlier command. The size is in bytes, 4096 for the 2048-character
// buffer.
bool ReadDefault(const std::wstring& key, std::wstring* value) {
  wchar_t buffer[2048] = {};
  LONG size = sizeof(buffer);
  if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = buffer;
  return true;
}

// Creates |key| if needed and sets its unnamed value. The byte count includes the terminator, so
// "abc" is written as 8 bytes.
bool WriteDefault(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExW(
      handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

}  // namespace

ScopedUrlRecorder::ScopedUrlRecorder() {
  record_path_ = TempFilePath(L"urls");
  // Deletes a leftover record so that Calls counts only the calls made while this object lives.
  DeleteFileW(record_path_.c_str());
  const std::wstring recorder = ExecutableFolder() + L"\\url_recorder.exe";
  // "%1" quoted, as browsers register themselves: the link is one argument
  // unless a quote in it ends the quoted text.
  const std::wstring command =
      L"\"" + recorder + L"\" \"" + record_path_ + L"\" \"%1\"";
  ok_ = true;
  for (const wchar_t* scheme : kSchemes) {
    Saved saved;
    saved.scheme = scheme;
    saved.existed = ReadDefault(CommandKey(scheme), &saved.command);
    // Checked before the key is created below, so the destructor can tell a scheme this object
    // added from one it only changed.
    HKEY existing = nullptr;
    saved.scheme_existed = RegOpenKeyExW(HKEY_CLASSES_ROOT, scheme, 0, KEY_READ,
                                         &existing) == ERROR_SUCCESS;
    if (existing)
      RegCloseKey(existing);
    saved_.push_back(saved);
    // A scheme the system knows as a link protocol.
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, scheme, 0, nullptr, 0, KEY_WRITE,
                        nullptr, &handle, nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(handle, L"URL Protocol", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
      RegCloseKey(handle);
    }
    // The write comes first in the && so that every scheme is still registered after one has
    // failed; ok_ then stays false.
    ok_ = WriteDefault(CommandKey(scheme), command) && ok_;
  }
}

ScopedUrlRecorder::~ScopedUrlRecorder() {
  for (const Saved& saved : saved_) {
    // A scheme key this object created is removed whole. Otherwise the earlier command is written
    // back, or only the command key is removed when there was no earlier command.
    if (!saved.scheme_existed)
      RegDeleteTreeW(HKEY_CLASSES_ROOT, saved.scheme.c_str());
    else if (saved.existed)
      WriteDefault(CommandKey(saved.scheme), saved.command);
    else
      RegDeleteKeyW(HKEY_CLASSES_ROOT, CommandKey(saved.scheme).c_str());
  }
  DeleteFileW(record_path_.c_str());
}

std::vector<std::vector<std::string>> ScopedUrlRecorder::Calls() const {
  std::vector<std::vector<std::string>> calls;
  for (const nlohmann::json& line :
       ParseJsonLines(ReadSharedFile(record_path_))) {
    std::vector<std::string> arguments;
    if (line.is_array()) {
      for (const nlohmann::json& argument : line)
        arguments.push_back(argument.get<std::string>());
    }
    calls.push_back(std::move(arguments));
  }
  return calls;
}

std::vector<std::string> ScopedUrlRecorder::Urls() const {
  std::vector<std::string> urls;
  for (const std::vector<std::string>& arguments : Calls())
    urls.push_back(arguments.empty() ? std::string() : arguments.front());
  return urls;
}

bool ScopedUrlRecorder::WaitForUrls(size_t count, DWORD timeout_ms) const {
  // Each poll rereads and parses the whole record file.
  return WaitFor([&] { return Calls().size() >= count; }, timeout_ms);
}

void ScopedUrlRecorder::Clear() {
  // The recorder opens the file with OPEN_ALWAYS, so the next call starts a new record and the
  // counts begin again from zero.
  DeleteFileW(record_path_.c_str());
}

}  // namespace qelv_test
