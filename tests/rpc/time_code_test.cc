// Time-step codes, HMAC-SHA1 through CNG, the own SHA-1 and the socket token.

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shared/executable_path.h"
#include "app/qelvcef/time_code.h"
#include "win/scoped_handle.h"

namespace {

// With this switch, main prints one token and exits. That lets TokenFromChildProcess run this same
// executable as a separate process.
constexpr char kPrintTokenSwitch[] = "--print-socket-token";

// Two lower-case hex digits per byte, high nibble first; for example, {0xAB, 0x01} gives "ab01".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// An empty string also passes, since find_first_not_of then returns npos.
bool IsLowerHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// SHA-1 by the system's provider, to hold the own implementation against.
std::string CngSha1Hex(const std::string& data) {
  // This is the reference SHA-1: open the CNG provider, hash the data and finish into 20 bytes. If
  // no provider opens, the function returns a text that can never equal a hex digest.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<uint8_t> digest(20);
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
          &algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) {
    return "no provider";
  }
  BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                 static_cast<ULONG>(data.size()), 0);
  BCryptFinishHash(hash, digest.data(), 20, 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return Hex(digest);
}

TEST(HmacSha1, MatchesRfc2202ThroughCng) {
  struct Case {
    std::string key;
    std::string data;
    const char* digest;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?",
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11"
       "\x12\x13\x14\x15\x16\x17\x18\x19",
       std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size "
       "Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    // HmacSha1 takes the data first and the key second.
    EXPECT_EQ(c.digest, Hex(HmacSha1(c.data, c.key)));
  }
}

// The low nibble of byte 19 picks where four big-endian bytes start. Their top bit is cleared and
// the value is taken mod 1000000, zero-padded to six digits. For example, bytes 15 to 18 = 00 00
// 00 2A give 42, so "000042"; 0x000F423F = 999999.
TEST(TimeCode, TruncatesAsRfc4226) {
  std::vector<uint8_t> digest(20, 0);
  // Low nibble 0xF in byte 19 takes bytes 15 to 18; byte 19 itself is not
  // part of the value.
  digest[19] = 0xEF;
  digest[15] = 0x00;
  digest[16] = 0x00;
  digest[17] = 0x00;
  digest[18] = 0x2A;
  EXPECT_EQ("000042", TimeCodeFromDigest(digest));

  std::vector<uint8_t> top(20, 0);
  top[19] = 0x10;  // low nibble 0: bytes 0 to 3
  top[0] = 0x00;
  top[1] = 0x0F;
  top[2] = 0x42;
  top[3] = 0x3F;
  EXPECT_EQ("999999", TimeCodeFromDigest(top));
  top[0] = 0x80;  // the top bit is masked off
  EXPECT_EQ("999999", TimeCodeFromDigest(top));
  top[0] = 0xFF;
  top[1] = top[2] = top[3] = 0xFF;  // 0x7FFFFFFF = 2147483647
  EXPECT_EQ("483647", TimeCodeFromDigest(top));

  // A digest shorter than 20 bytes gives an empty code instead of reading past its end.
  EXPECT_EQ("", TimeCodeFromDigest({}));
  EXPECT_EQ("", TimeCodeFromDigest(std::vector<uint8_t>(19, 0)));
  EXPECT_EQ("000000", TimeCodeFromDigest(std::vector<uint8_t>(20, 0)));
}

// The counter is (now - offset) / step, with C++ truncation toward zero. Its decimal text is
// hashed with the key. For example, (60 - 30) / 30 = 1 matches now 30, and -1 / 30 = 0 matches now
// 0, while -30 gives counter -1 and the text "-1".
TEST(TimeCode, HashesTheStepCounterAsDecimalText) {
  // Reference codes made with an independent HMAC-SHA1 for this key.
  const std::string key = "Tk3Zq8Lp";
  struct Case {
    int64_t now;
    int32_t offset;
    const char* code;
  } cases[] = {
      {0, 0, "066365"},           // counter 0, message "0"
      {29, 0, "066365"},          // same step, same code
      {30, 0, "188857"},          // next step
      {60, 30, "188857"},         // the offset moves back one step
      {-1, 0, "066365"},          // counter truncates toward zero
      {-30, 0, "016657"},         // counter -1, message "-1"
      {6000000000, 0, "132880"},  // counter 200000000, nine characters
      {63 * 30, 0, "630368"},     // digest byte 19 has the low nibble 0xF
      {130 * 30, 0, "005562"},    // leading zeros kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    TimeCodeGenerator generator;
    generator.now = c.now;
    generator.step = 30;
    generator.key = key;
    EXPECT_EQ(c.code, ComputeTimeCode(generator, c.offset));
  }
  // This shows directly that the nine-character text "200000000" is what gets hashed for now
  // 6000000000.
  EXPECT_EQ("132880", TimeCodeFromDigest(HmacSha1("200000000", key)));
  EXPECT_EQ("066365", TimeCodeFromDigest(HmacSha1("0", key)));
}

TEST(TimeCode, EmptyKeySelectsTheBuiltInKey) {
  EXPECT_EQ(8u, std::strlen(kTimeCodeKey));
  EXPECT_EQ(QELV_TIME_CODE_STEP, kTimeCodeStep);
  // A default generator has an empty key and step kTimeCodeStep. The empty key must give the same
  // code as kTimeCodeKey itself, and a different key must change it.
  TimeCodeGenerator generator;
  generator.now = 1700000000;
  EXPECT_EQ(kTimeCodeStep, generator.step);
  const std::string with_default = ComputeTimeCode(generator, 0);
  generator.key = kTimeCodeKey;
  EXPECT_EQ(with_default, ComputeTimeCode(generator, 0));
  EXPECT_EQ(TimeCodeFromDigest(HmacSha1(
                std::to_string(1700000000 / kTimeCodeStep), kTimeCodeKey)),
            with_default);
  generator.key = "another!";
  EXPECT_NE(with_default, ComputeTimeCode(generator, 0));
}

TEST(TimeCode, NoStepLengthGivesNoCode) {
  TimeCodeGenerator generator;
  generator.now = 1700000000;
  // A step of zero or below gives "" rather than dividing by it. INT64_MIN minus offset 1 would
  // fall below the int64 range, and that case also gives "".
  generator.step = 0;
  EXPECT_EQ("", ComputeTimeCode(generator, 0));
  generator.step = -30;
  EXPECT_EQ("", ComputeTimeCode(generator, 0));
  generator.step = 30;
  generator.now = INT64_MIN;
  EXPECT_EQ("", ComputeTimeCode(generator, 1));
}

TEST(Sha1, MatchesFips180Vectors) {
  // The cases are one block, the empty input, a 56-byte input that needs a second block for
  // padding, and a million bytes.
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1Hex("abc"));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1Hex(""));
  EXPECT_EQ(
      "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
      Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f",
            Sha1Hex(std::string(1000000, 'a')));
}

TEST(Sha1, AgreesWithTheSystemAcrossBlockBoundaries) {
  std::string data;
  // Lengths 0 to 200 cross several 64-byte block and padding boundaries. Each added byte varies
  // with the length (length * 37 + 11, wrapped to char), so no run repeats.
  for (int length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(CngSha1Hex(data), Sha1Hex(data));
    data.push_back(static_cast<char>(length * 37 + 11));
  }
  uint8_t digest[20];
  // Sha1Digest writes the 20 raw bytes; for "abc" the first and last match the hex vector above.
  Sha1Digest("abc", 3, digest);
  EXPECT_EQ(0xa9, digest[0]);
  EXPECT_EQ(0x9d, digest[19]);
}

TEST(SocketToken, HasItsShapeAndIsFreshEveryTime) {
  std::set<std::string> seen;
  // RandomHexString gives 64 lower-hex digits and MakeSocketToken gives 40. One set holds both, so
  // any repeat across 20 rounds fails.
  for (int i = 0; i < 20; ++i) {
    const std::string random = RandomHexString();
    EXPECT_EQ(64u, random.size());
    EXPECT_TRUE(IsLowerHex(random)) << random;
    const std::string token = MakeSocketToken();
    EXPECT_EQ(40u, token.size());
    EXPECT_TRUE(IsLowerHex(token)) << token;
    EXPECT_TRUE(seen.insert(random).second);
    EXPECT_TRUE(seen.insert(token).second);
  }
}

std::string TokenFromChildProcess() {
  const std::wstring exe = ExecutablePath();
  std::wstring command = L"\"" + exe + L"\" --print-socket-token";

  // Both pipe ends start inheritable. The read end is then made non-inheritable, so the child gets
  // only the write end as its stdout.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle read_end, write_end;
  if (!CreatePipe(read_end.Receive(), write_end.Receive(), &inherit, 0))
    return "no pipe";
  SetHandleInformation(read_end.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end.Get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. Handle
  // inheritance is on so the pipe reaches the child.
  const BOOL started = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  // Only the child may hold the write end, or the reads never see its end.
  write_end.Reset();
  std::string out;
  if (started) {
    ScopedHandle thread(process.hThread);
    ScopedHandle child(process.hProcess);
    char buffer[256];
    DWORD n = 0;
    // The loop ends when ReadFile fails or reads 0 bytes, which happens once the child exits and
    // the last write end closes.
    while (ReadFile(read_end.Get(), buffer, sizeof(buffer), &n, nullptr) &&
           n > 0) {
      out.append(buffer, n);
    }
    // This waits at most 10 seconds for the child to exit. ScopedHandle closes both process
    // handles afterwards.
    WaitForSingleObject(child.Get(), 10000);
  }
  // This strips the newline printf added; a failed start returns an empty string.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

TEST(SocketToken, TwoStartsMakeTwoDifferentTokens) {
  const std::string first = TokenFromChildProcess();
  const std::string second = TokenFromChildProcess();
  EXPECT_EQ(40u, first.size()) << first;
  EXPECT_TRUE(IsLowerHex(first)) << first;
  EXPECT_EQ(40u, second.size()) << second;
  // Two separate starts must differ, so the token is made fresh each run, not fixed per build.
  EXPECT_NE(first, second);
}

TEST(SocketToken, ConstantIsBuiltAtStartAndNotStoredInPlainText) {
  ASSERT_EQ(40u, kSocketTokenConstant.size());
  // This reads this executable's whole image and checks that the 40-character constant's text
  // appears nowhere in it.
  std::ifstream file(ExecutablePath().c_str(), std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string image((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 100000u);
  EXPECT_EQ(std::string::npos, image.find(kSocketTokenConstant));
}

}  // namespace

int main(int argc, char** argv) {
  // The switch is checked before InitGoogleTest, so the child prints only the token and runs no
  // tests.
  if (argc == 2 && std::strcmp(argv[1], kPrintTokenSwitch) == 0) {
    std::printf("%s\n", MakeSocketToken().c_str());
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
