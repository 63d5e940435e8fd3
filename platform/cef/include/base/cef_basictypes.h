#pragma once

// The fixed-width integer names CEF's API uses.

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
// UTF-16 character: wchar_t on Windows, as in CEF.
typedef wchar_t char16;
