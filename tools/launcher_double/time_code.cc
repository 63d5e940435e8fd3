/*
 * Computes time-step codes through Windows CNG. HmacSha1 opens an HMAC-SHA1 provider, hashes the
 * message under the key and returns the digest. TimeStepCode turns the digest for a step counter
 * into six digits. Two scope guards close the provider and destroy the hash on every early return,
 * and each of those returns yields an empty digest.
 */
#include "tools/launcher_double/time_code.h"

#include <windows.h>

#include <bcrypt.h>

#include <ctime>

#include "qelv_build_config.h"

namespace launcher_double {

namespace {

// Closes a CNG algorithm provider on scope exit.
class AlgorithmHandle {
 public:
  AlgorithmHandle() = default;
  ~AlgorithmHandle() {
    if (handle_)
      BCryptCloseAlgorithmProvider(handle_, 0);
  }
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;

  BCRYPT_ALG_HANDLE* receive() { return &handle_; }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Destroys a CNG hash on scope exit.
class HashHandle {
 public:
  HashHandle() = default;
  ~HashHandle() {
    if (handle_)
      BCryptDestroyHash(handle_);
  }
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;

  BCRYPT_HASH_HANDLE* receive() { return &handle_; }
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

std::vector<uint8_t> HmacSha1(const std::string& message,
                              const std::string& key) {
  AlgorithmHandle algorithm;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
          algorithm.receive(), BCRYPT_SHA1_ALGORITHM, MS_PRIMITIVE_PROVIDER,
          BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return {};
  }
  // The digest length is read from the provider rather than assumed; TimeStepCode later rejects
  // any digest that is not 20 bytes.
  DWORD digest_length = 0;
  ULONG written = 0;
  if (!BCRYPT_SUCCESS(
          BCryptGetProperty(algorithm.get(), BCRYPT_HASH_LENGTH,
                            reinterpret_cast<PUCHAR>(&digest_length),
                            sizeof(digest_length), &written, 0)) ||
      digest_length == 0) {
    return {};
  }
  std::vector<uint8_t> key_bytes(key.begin(), key.end());
  std::vector<uint8_t> message_bytes(message.begin(), message.end());
  HashHandle hash;
  // An empty key or message is passed as a null pointer with a length of zero.
  if (!BCRYPT_SUCCESS(
          BCryptCreateHash(algorithm.get(), hash.receive(), nullptr, 0,
                           key_bytes.empty() ? nullptr : key_bytes.data(),
                           static_cast<ULONG>(key_bytes.size()), 0))) {
    return {};
  }
  if (!BCRYPT_SUCCESS(BCryptHashData(
          hash.get(), message_bytes.empty() ? nullptr : message_bytes.data(),
          static_cast<ULONG>(message_bytes.size()), 0))) {
    return {};
  }
  std::vector<uint8_t> digest(digest_length);
  if (!BCRYPT_SUCCESS(
          BCryptFinishHash(hash.get(), digest.data(), digest_length, 0))) {
    return {};
  }
  return digest;
}

std::string TimeStepCode(int64_t now, int32_t step, const std::string& key) {
  if (step <= 0)
    return {};
  // The counter is hashed as decimal text. For example, now=1000 and step=30 give counter 33 and
  // the message "33".
  const int64_t counter = now / step;
  const std::vector<uint8_t> digest = HmacSha1(std::to_string(counter), key);
  if (digest.size() != 20)
    return {};
  // This is dynamic truncation. The low nibble of the last byte picks a start from 0 to 15, so i+3
  // stays inside the 20 bytes, and the top bit is masked so the value is a non-negative 31-bit
  // number. For example, a last byte of 0x5A gives i=10 and uses bytes 10 to 13.
  const int i = digest[19] & 0x0F;
  const uint32_t value = (static_cast<uint32_t>(digest[i] & 0x7F) << 24) |
                         (static_cast<uint32_t>(digest[i + 1]) << 16) |
                         (static_cast<uint32_t>(digest[i + 2]) << 8) |
                         static_cast<uint32_t>(digest[i + 3]);
  // The code is left-padded to six digits, so a remainder of 1234 gives "001234".
  std::string text = std::to_string(value % 1000000);
  return std::string(6 - text.size(), '0') + text;
}

std::string TimeStepCodeAt(int64_t now) {
  return TimeStepCode(now, QELV_TIME_CODE_STEP, QELV_TIME_CODE_KEY);
}

int64_t UnixNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace launcher_double
