#pragma once

// The small cryptographic helpers of the launcher service link: the six-digit
// time-step codes (HMAC-SHA1 under a built-in key, shared with the launcher
// service), SHA-1, and the socket token handed to the pages.
//
// Everything here runs on the browser process's main thread; the functions
// share no state besides the constants.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qelv_build_config.h"

// The HMAC key of every time-step code: eight bytes, none of them zero, read
// up to the terminating zero. Set at build time (QELV_TIME_CODE_KEY) so that
// the host and the launcher service use the same one.
constexpr char kTimeCodeKey[] = QELV_TIME_CODE_KEY;
static_assert(sizeof(kTimeCodeKey) == 9,
              "QELV_TIME_CODE_KEY must be 8 bytes long");

// Length of a time step in whole seconds, the same as the launcher service's.
constexpr int32_t kTimeCodeStep = QELV_TIME_CODE_STEP;
static_assert(kTimeCodeStep > 0, "QELV_TIME_CODE_STEP must be positive");

// A 40-character text mixed into the socket token. Stored scrambled in the
// executable and built while its static objects are initialised.
extern const std::string kSocketTokenConstant;

// What ComputeTimeCode works on.
struct TimeCodeGenerator {
  int64_t now = 0;  // whole seconds since 1970-01-01 UTC, read once
  int32_t step = kTimeCodeStep;
  std::string key;  // HMAC key; empty selects kTimeCodeKey
};

// The six-digit code (leading zeros kept) of the time step that holds
// |now| - |offset|: HMAC-SHA1 over the step counter written as decimal text,
// then the dynamic truncation of RFC 4226.
//
// Returns an empty text, which makes the caller send its message without the
// code, when HMAC-SHA1 gave no 20-byte digest (the system's provider failed)
// or when the generator has no positive step.
std::string ComputeTimeCode(const TimeCodeGenerator& generator, int32_t offset);

// RFC 4226's dynamic truncation of a 20-byte digest to six digits; an empty
// text for a digest of any other length.
std::string TimeCodeFromDigest(const std::vector<uint8_t>& digest);

// HMAC-SHA1 (RFC 2104) through Windows CNG. Empty when the provider cannot
// be opened or its properties read; zero-filled when hashing itself fails.
std::vector<uint8_t> HmacSha1(const std::string& message,
                              const std::string& key);

// SHA-1 (FIPS 180-1) of |length| bytes at |data| into |digest|.
void Sha1Digest(const void* data, std::size_t length, uint8_t digest[20]);

// The 40 lowercase hexadecimal digits of the SHA-1 of |text|.
std::string Sha1Hex(const std::string& text);

// 64 lowercase hexadecimal digits drawn from the system's random source.
std::string RandomHexString();

// A fresh socket token: 40 lowercase hexadecimal digits.
std::string MakeSocketToken();
