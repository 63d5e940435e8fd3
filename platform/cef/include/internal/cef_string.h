#pragma once

// CEF's string: UTF-16 on Windows, with conversions to and from UTF-8 text
// (std::string) and wide text (std::wstring, also UTF-16 on Windows). As in
// CEF on Windows, its character type is wchar_t: c_str() can be handed to
// the system's wide functions as it is.

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>

// CEF's UTF-16 character: wchar_t where wchar_t is UTF-16 (Windows).
typedef wchar_t char16;

class CefString {
 public:
  CefString() = default;
  // Copies never share the attachment below.
  CefString(const CefString& other) : str_(other.str_) {}
  CefString(CefString&& other) noexcept : str_(std::move(other.str_)) {}
  CefString& operator=(const CefString& other) {
    str_ = other.str_;
    Sync();
    return *this;
  }
  CefString& operator=(CefString&& other) noexcept {
    str_ = std::move(other.str_);
    Sync();
    return *this;
  }

  // Refers to an existing string without owning it, as CEF code writes
  // `CefString(&settings.cache_path) = value;`: every change made through
  // this object is written to `*target` as well. The target must outlive it.
  explicit CefString(CefString* target)
      : str_(target ? target->str_ : std::u16string()), target_(target) {}
  // The same for a string that may only be read, as CEF code reads the
  // strings of a const record: `CefString(&parts.host).ToString()`.
  explicit CefString(const CefString* source)
      : str_(source ? source->str_ : std::u16string()) {}

  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(const char* utf8) {
    if (utf8)
      FromString(std::string(utf8));
  }
  CefString(const std::wstring& wide) { FromWString(wide); }
  CefString(const wchar_t* wide) {
    if (wide)
      FromWString(std::wstring(wide));
  }
  CefString(const std::u16string& utf16) : str_(utf16) {}
  CefString(const char16_t* utf16) {
    if (utf16)
      str_ = utf16;
  }

  CefString& operator=(const std::string& s) { return *this = CefString(s); }
  CefString& operator=(const char* s) { return *this = CefString(s); }
  CefString& operator=(const std::wstring& s) { return *this = CefString(s); }
  CefString& operator=(const wchar_t* s) { return *this = CefString(s); }
  CefString& operator=(const std::u16string& s) {
    str_ = s;
    Sync();
    return *this;
  }

  const char16* c_str() const {
    return reinterpret_cast<const char16*>(str_.c_str());
  }
  size_t length() const { return str_.length(); }
  size_t size() const { return str_.size(); }
  bool empty() const { return str_.empty(); }
  void clear() {
    str_.clear();
    Sync();
  }
  int compare(const CefString& other) const { return str_.compare(other.str_); }

  // Conversions. Invalid UTF-8 and unpaired surrogates become U+FFFD.
  std::string ToString() const;
  std::wstring ToWString() const;
  std::u16string ToString16() const { return str_; }
  bool FromString(const std::string& utf8);
  bool FromWString(const std::wstring& wide);
  bool FromString16(const std::u16string& utf16) {
    str_ = utf16;
    Sync();
    return true;
  }
  bool FromASCII(const char* ascii) {
    str_.clear();
    for (; ascii && *ascii; ++ascii)
      str_.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
    Sync();
    return true;
  }

  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }
  operator std::u16string() const { return str_; }

  bool operator==(const CefString& o) const { return str_ == o.str_; }
  bool operator!=(const CefString& o) const { return str_ != o.str_; }
  bool operator<(const CefString& o) const { return str_ < o.str_; }

 private:
  void Sync() {
    if (target_)
      target_->str_ = str_;
  }

  std::u16string str_;
  CefString* target_ = nullptr;
};

inline bool operator==(const CefString& a, const char* b) {
  return a == CefString(b);
}
inline bool operator!=(const CefString& a, const char* b) {
  return !(a == b);
}
inline bool operator==(const CefString& a, const wchar_t* b) {
  return a == CefString(b);
}
inline bool operator!=(const CefString& a, const wchar_t* b) {
  return !(a == b);
}

inline std::ostream& operator<<(std::ostream& os, const CefString& s) {
  return os << s.ToString();
}

namespace cef_string_internal {
std::string Utf16ToUtf8(const char16_t* data, size_t length);
std::u16string Utf8ToUtf16(const char* data, size_t length);
}  // namespace cef_string_internal

inline std::string CefString::ToString() const {
  return cef_string_internal::Utf16ToUtf8(str_.data(), str_.size());
}
inline std::wstring CefString::ToWString() const {
  static_assert(sizeof(wchar_t) == sizeof(char16_t),
                "wide strings are UTF-16 on Windows");
  return std::wstring(reinterpret_cast<const wchar_t*>(str_.data()),
                      str_.size());
}
inline bool CefString::FromString(const std::string& utf8) {
  str_ = cef_string_internal::Utf8ToUtf16(utf8.data(), utf8.size());
  Sync();
  return true;
}
inline bool CefString::FromWString(const std::wstring& wide) {
  str_.assign(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
  Sync();
  return true;
}

// CEF's other string names all mean the same UTF-16 string here.
typedef CefString CefStringUTF16;
