/*
 * Keeps one counted reference in ptr_: every route that stores a pointer (raw, copy, converting
 * copy) goes through the raw-pointer constructor's AddRef, moves and release() pass the reference
 * on without touching the count, and the destructor drops it. Assignment copies or moves into a
 * by-value temporary and swaps, so the old object's Release happens when that temporary dies.
 */
#pragma once

#include <cstddef>
#include <utility>

// A smart pointer that holds one reference to an object with AddRef() and
// Release() (CEF's objects). Copying adds a reference, destruction drops it.
template <class T>
class scoped_refptr {
 public:
  typedef T element_type;

  constexpr scoped_refptr() = default;
  constexpr scoped_refptr(std::nullptr_t) {}
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_)
      ptr_->AddRef();
  }
  // Delegates to the raw-pointer constructor, so the new holder adds its own reference.
  scoped_refptr(const scoped_refptr& r) : scoped_refptr(r.ptr_) {}
  template <typename U>
  scoped_refptr(const scoped_refptr<U>& r) : scoped_refptr(r.get()) {}
  // The source is nulled so that its destructor releases nothing; the count stays as it was.
  scoped_refptr(scoped_refptr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  scoped_refptr(scoped_refptr<U>&& r) noexcept : ptr_(r.release()) {}

  ~scoped_refptr() {
    if (ptr_)
      ptr_->Release();
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

  scoped_refptr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  // The temporary adds its reference before the swap drops the old one, so assigning the pointer
  // already held never frees the object in between.
  scoped_refptr& operator=(T* p) { return *this = scoped_refptr(p); }
  scoped_refptr& operator=(scoped_refptr r) noexcept {
    swap(r);
    return *this;
  }

  // Swaps with an empty temporary, whose destruction then releases the old object.
  void reset() { scoped_refptr().swap(*this); }
  // Gives up the reference without dropping it.
  T* release() {
    // The caller now owns the reference and must Release it.
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }
  void swap(scoped_refptr& r) noexcept { std::swap(ptr_, r.ptr_); }

  explicit operator bool() const { return ptr_ != nullptr; }

  template <typename U>
  bool operator==(const scoped_refptr<U>& rhs) const {
    return ptr_ == rhs.get();
  }
  template <typename U>
  bool operator!=(const scoped_refptr<U>& rhs) const {
    return !operator==(rhs);
  }
  template <typename U>
  bool operator<(const scoped_refptr<U>& rhs) const {
    // Address order, so these pointers can key ordered containers.
    return ptr_ < rhs.get();
  }

 private:
  T* ptr_ = nullptr;
};

template <typename T>
bool operator==(const scoped_refptr<T>& a, std::nullptr_t) {
  return !a;
}
template <typename T>
bool operator==(std::nullptr_t, const scoped_refptr<T>& a) {
  return !a;
}
template <typename T>
bool operator!=(const scoped_refptr<T>& a, std::nullptr_t) {
  return static_cast<bool>(a);
}
template <typename T>
bool operator!=(std::nullptr_t, const scoped_refptr<T>& a) {
  return static_cast<bool>(a);
}
template <typename T, typename U>
bool operator==(const scoped_refptr<T>& a, const U* b) {
  return a.get() == b;
}
template <typename T, typename U>
bool operator!=(const scoped_refptr<T>& a, const U* b) {
  return a.get() != b;
}
