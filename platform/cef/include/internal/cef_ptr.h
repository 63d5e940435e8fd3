#pragma once

#include "include/base/cef_ref_counted.h"

// CEF's reference-counted pointer: every CEF object is held through it.
template <class T>
using CefRefPtr = scoped_refptr<T>;

// Owning pointer for CefBaseScoped objects.
#include <memory>
template <class T, class D = std::default_delete<T>>
using CefOwnPtr = std::unique_ptr<T, D>;
