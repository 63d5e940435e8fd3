#pragma once

// Owners of the Win32 handles that the host opens itself: each closes its
// handle once, on every road out of the scope that owns it, and can be moved
// but not copied. Handles that the system prescribes to stay open for the
// life of the process (the control window, the overlay's long-lived events
// when a Part says they are never closed) stay raw.

#include <windows.h>

#include <bcrypt.h>

#include <utility>

// A handle of type T that Traits::Close closes; Traits::IsValid tells an
// empty one. Modelled on Chromium's base::ScopedGeneric.
template <typename T, typename Traits>
class ScopedGenericHandle {
 public:
  ScopedGenericHandle() = default;
  explicit ScopedGenericHandle(T handle) : handle_(handle) {}
  ~ScopedGenericHandle() { Close(); }

  ScopedGenericHandle(const ScopedGenericHandle&) = delete;
  ScopedGenericHandle& operator=(const ScopedGenericHandle&) = delete;
  ScopedGenericHandle(ScopedGenericHandle&& other) noexcept
      : handle_(other.Release()) {}
  ScopedGenericHandle& operator=(ScopedGenericHandle&& other) noexcept {
    if (this != &other)
      Reset(other.Release());
    return *this;
  }

  bool IsValid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return IsValid(); }
  T Get() const { return handle_; }

  // Closes the handle held (if any) and takes |handle|.
  void Reset(T handle = Traits::Invalid()) {
    if (handle == handle_)
      return;
    Close();
    handle_ = handle;
  }
  // Gives the handle up without closing it.
  T Release() { return std::exchange(handle_, Traits::Invalid()); }
  // For functions that return a handle through an out-parameter: closes
  // what is held and hands out the slot.
  T* Receive() {
    Reset();
    return &handle_;
  }

 private:
  void Close() {
    if (Traits::IsValid(handle_))
      Traits::Close(handle_);
    handle_ = Traits::Invalid();
  }

  T handle_ = Traits::Invalid();
};

// Kernel handles closed with CloseHandle. Both null and
// INVALID_HANDLE_VALUE count as empty: CreateToolhelp32Snapshot and
// CreateFile fail with the latter, most other functions with the former.
struct KernelHandleTraits {
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};
using ScopedHandle = ScopedGenericHandle<HANDLE, KernelHandleTraits>;

// CNG algorithm providers and hashes.
struct BCryptAlgorithmTraits {
  static BCRYPT_ALG_HANDLE Invalid() { return nullptr; }
  static bool IsValid(BCRYPT_ALG_HANDLE handle) { return handle != nullptr; }
  static void Close(BCRYPT_ALG_HANDLE handle) {
    ::BCryptCloseAlgorithmProvider(handle, 0);
  }
};
using ScopedBCryptAlgorithm =
    ScopedGenericHandle<BCRYPT_ALG_HANDLE, BCryptAlgorithmTraits>;

struct BCryptHashTraits {
  static BCRYPT_HASH_HANDLE Invalid() { return nullptr; }
  static bool IsValid(BCRYPT_HASH_HANDLE handle) { return handle != nullptr; }
  static void Close(BCRYPT_HASH_HANDLE handle) { ::BCryptDestroyHash(handle); }
};
using ScopedBCryptHash =
    ScopedGenericHandle<BCRYPT_HASH_HANDLE, BCryptHashTraits>;
