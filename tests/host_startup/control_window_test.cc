// The control window's class name, quit-token rule and refusal of closes,
// the quit token's drawing, the launcher window's class, and the
// parent-process lookup. CEF is not started here.

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/shared/client_util_win.h"
#include "win/scoped_handle.h"

TEST(ControlWindowTest, ClassNames) {
  EXPECT_EQ(L"msg_wnd", MessageWindowClassName(false, L""));
  EXPECT_EQ(L"msg_wnd_irt", MessageWindowClassName(true, L""));
  EXPECT_EQ(L"msg_wnd_irt7f", MessageWindowClassName(true, L"7f"));
  EXPECT_EQ(L"msg_wnd7f", MessageWindowClassName(false, L"7f"));

  EXPECT_EQ(L"qelvwndclass", LauncherWindowClass(nullptr));
  EXPECT_EQ(L"qelvwndclass", LauncherWindowClass(L"--launcher-pid=1 -irt"));
  EXPECT_EQ(L"qelvwndclass_irt", LauncherWindowClass(L"--x --irt"));
  EXPECT_EQ(L"qelvwndclass_irt", LauncherWindowClass(L"--irtfoo"));
}

TEST(ControlWindowTest, WrongQuitMessagesDrawNewTokensOverTheWholeRange) {
  HWND window = CreateMessageWindow(GetModuleHandleW(nullptr), L"_test");
  ASSERT_NE(nullptr, window);
  // Sixteen draws over 32 bits that all fell in 15 would be no chance.
  bool beyond_15_bits = false;
  for (int i = 0; i < 16; ++i) {
    const int32_t before = g_quit_token.load();
    SendMessageW(window, WM_APP_QUIT, QuitTokenParam(before) ^ 1, 0);
    const int32_t drawn = g_quit_token.load();
    EXPECT_NE(before, drawn);
    beyond_15_bits |= drawn < 0 || drawn > 32767;
  }
  EXPECT_TRUE(beyond_15_bits);
  // Other messages leave the token alone.
  const int32_t drawn = g_quit_token.load();
  SendMessageW(window, WM_APP + 2, 5, 0);
  EXPECT_EQ(drawn, g_quit_token.load());
  DestroyWindow(window);
}

// The control window exists before CefInitialize and after the loop: a quit
// with the right proof that reaches it then is not CEF's to take (fatal
// with assertions on), and is no wrong guess either.
TEST(ControlWindowTest, QuitOutsideTheLoopQuitsNothing) {
  HWND window = CreateMessageWindow(GetModuleHandleW(nullptr), L"_outside");
  ASSERT_NE(nullptr, window);
  g_quit_token.store(123456789);
  SendMessageW(window, WM_APP_QUIT, QuitTokenParam(123456789), 0);
  SendMessageW(window, WM_APP_QUIT, 0, kQuitMarker);
  EXPECT_EQ(123456789, g_quit_token.load());
  DestroyWindow(window);
}

TEST(QuitTokenTest, DrawnOverTheWhole32BitRange) {
  std::set<int32_t> drawn;
  bool negative = false;
  bool above_15_bits = false;
  for (int i = 0; i < 64; ++i) {
    const int32_t token = DrawQuitToken();
    drawn.insert(token);
    negative |= token < 0;
    above_15_bits |= token > 32767;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(above_15_bits);
  EXPECT_EQ(64u, drawn.size());
}

bool FailingSource(void*, ULONG) {
  return false;
}

bool FixedSource(void* buffer, ULONG size) {
  memset(buffer, 0xA5, size);
  return true;
}

TEST(QuitTokenTest, FailedGeneratorFallsBackAndSaysSo) {
  const char kNoSystemGenerator[] =
      "Could not draw the quit token from the system's generator";
  const char kNoFallback[] = "from the fallback generator either";
  const int32_t kFixed = static_cast<int32_t>(0xA5A5A5A5u);

  testing::internal::CaptureStderr();
  EXPECT_EQ(kFixed, DrawQuitToken(FixedSource, FailingSource));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  testing::internal::CaptureStderr();
  EXPECT_EQ(kFixed, DrawQuitToken(FailingSource, FixedSource));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find(kNoSystemGenerator)) << log;
  EXPECT_EQ(std::string::npos, log.find(kNoFallback)) << log;

  // Neither generator: still a token, and a new one at every draw.
  testing::internal::CaptureStderr();
  const int32_t first = DrawQuitToken(FailingSource, FailingSource);
  const int32_t second = DrawQuitToken(FailingSource, FailingSource);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(first, second);
  EXPECT_NE(std::string::npos, log.find(kNoFallback)) << log;
}

TEST(ControlWindowTest, NobodyButTheHostClosesIt) {
  HWND window = CreateMessageWindow(GetModuleHandleW(nullptr), L"_close");
  ASSERT_NE(nullptr, window);
  SendMessageW(window, WM_CLOSE, 0, 0);
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

TEST(ControlWindowTest, ClassNameTheSystemCannotRegisterIsRefused) {
  // "msg_wnd" and 248 characters: the longest the system registers.
  const std::wstring longest(248, L'x');
  HWND window = CreateMessageWindow(GetModuleHandleW(nullptr), longest);
  ASSERT_NE(nullptr, window);
  DestroyWindow(window);
  for (size_t length : {249u, 300u, 5000u}) {
    SCOPED_TRACE(length);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, CreateMessageWindow(GetModuleHandleW(nullptr),
                                           std::wstring(length, L'y')));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Could not create window")) << log;
  }
}

TEST(ParentProcessTest, FindsTheParentOfAChild) {
  EXPECT_EQ(0u, GetParentProcessId(0xFFFFFFF0u));
  // A suspended child stays in the process list until it is ended.
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  wchar_t cmd[] = L"cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE,
                             CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
  const ScopedHandle thread(pi.hThread);
  const ScopedHandle process(pi.hProcess);
  EXPECT_EQ(GetCurrentProcessId(), GetParentProcessId(pi.dwProcessId));
  TerminateProcess(process.Get(), 0);
  WaitForSingleObject(process.Get(), 5000);
}
