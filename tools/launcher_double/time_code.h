#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher_double {

// HMAC-SHA1 through Windows CNG. Returns an empty vector when the provider
// fails, so a caller can tell a failure from a digest.
std::vector<uint8_t> HmacSha1(const std::string& message,
                              const std::string& key);

// The six-digit code of the time step that holds |now| (seconds since 1970):
// HMAC-SHA1 over the decimal text of now / step, RFC 4226 dynamic
// truncation, zero-padded to six digits. Empty when the HMAC failed.
//
// This is the launcher's own computation: it must not share code with the
// host, whose codes it checks.
std::string TimeStepCode(int64_t now, int32_t step, const std::string& key);

// TimeStepCode with the build-time key and step length.
std::string TimeStepCodeAt(int64_t now);

// Whole seconds since 1970-01-01 UTC.
int64_t UnixNow();

}  // namespace launcher_double
