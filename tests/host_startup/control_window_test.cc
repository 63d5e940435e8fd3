// The control window's class name and quit-token rule, the launcher window's
// class, and the parent-process lookup.

#include <windows.h>

#include <gtest/gtest.h>

#include "app/shared/client_util_win.h"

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

TEST(ControlWindowTest, WrongQuitMessageDrawsANewToken) {
  HWND window = CreateMessageWindow(GetModuleHandleW(nullptr), L"_test");
  ASSERT_NE(nullptr, window);
  // No token the generator can draw: any change shows a new draw.
  g_quit_token.store(-1);
  SendMessageW(window, WM_APP_QUIT, 5, 0);
  const int32_t drawn = g_quit_token.load();
  EXPECT_GE(drawn, 0);
  EXPECT_LE(drawn, 32767);
  // Other messages leave the token alone.
  SendMessageW(window, WM_APP + 2, 5, 0);
  EXPECT_EQ(drawn, g_quit_token.load());
  DestroyWindow(window);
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
  EXPECT_EQ(GetCurrentProcessId(), GetParentProcessId(pi.dwProcessId));
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
