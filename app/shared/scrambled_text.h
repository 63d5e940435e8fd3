#pragma once

// Texts that must not stand plain in the executable (the socket token's
// constant, the pages' extension, the certificate exception) are kept XORed
// with one byte and made plain at run time.

#include <cstddef>
#include <string>

namespace scrambled {

constexpr unsigned char kKey = 0x5A;

// A string literal's characters, XORed with kKey, without the terminator.
template <size_t N>
struct Text {
  static constexpr size_t kLength = N - 1;
  unsigned char bytes[N - 1];
};

template <size_t N>
constexpr Text<N> Scramble(const char (&plain)[N]) {
  Text<N> text{};
  for (size_t i = 0; i + 1 < N; ++i)
    text.bytes[i] = static_cast<unsigned char>(plain[i]) ^ kKey;
  return text;
}

// Writes the |length| plain characters of |bytes| to |out|. The key is read
// through a volatile, so that the optimiser cannot unscramble the text at
// compile time and leave it plain in the code.
inline void UnscrambleInto(const unsigned char* bytes,
                           size_t length,
                           char* out) {
  volatile unsigned char key = kKey;
  const unsigned char plain_key = key;
  for (size_t i = 0; i < length; ++i)
    out[i] = static_cast<char>(bytes[i] ^ plain_key);
}

// |text| made plain into |buffer|, which has room for it and a terminator.
template <size_t N>
void UnscrambleInto(const Text<N>& text, char* buffer) {
  UnscrambleInto(text.bytes, Text<N>::kLength, buffer);
  buffer[Text<N>::kLength] = '\0';
}

inline std::string Unscramble(const unsigned char* bytes, size_t length) {
  std::string plain(length, '\0');
  UnscrambleInto(bytes, length, plain.data());
  return plain;
}

}  // namespace scrambled
