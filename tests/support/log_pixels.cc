/*
 * The constructor saves the LogPixels value of HKCU\Control Panel\Desktop and writes the requested
 * DPI. The destructor writes the saved value back, or deletes the value when there was none
 * before.
 */
#include "tests/support/log_pixels.h"

namespace qelv_test {

namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kLogPixels[] = L"LogPixels";

bool SetLogPixels(DWORD dpi) {
  HKEY key = nullptr;
  // Creates the key when it is missing, so setting also works in a fresh prefix.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool ok = RegSetValueExW(key, kLogPixels, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&dpi),
                                 sizeof(dpi)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace

ScopedLogPixels::ScopedLogPixels(DWORD dpi) {
  DWORD size = sizeof(saved_);
  // With RRF_RT_REG_DWORD, a value of any other type fails the read, counts as absent, and is
  // deleted on destruction.
  had_value_ = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels,
                            RRF_RT_REG_DWORD, nullptr, &saved_,
                            &size) == ERROR_SUCCESS;
  ok_ = SetLogPixels(dpi);
}

ScopedLogPixels::~ScopedLogPixels() {
  if (had_value_) {
    SetLogPixels(saved_);
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(key, kLogPixels);
    RegCloseKey(key);
  }
}

}  // namespace qelv_test
