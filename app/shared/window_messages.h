#pragma once

// Window messages between the host, the launcher's window and the host's own
// windows, and the class names they are addressed by. Defined once for the
// sender and the receiver (the launcher double uses them too).

#include <windows.h>

// Class name of the launcher's top-level window; "_irt" is appended when the
// host runs with the "irt" switch.
constexpr wchar_t kLauncherWindowClass[] = L"qelvwndclass";
// Class name of the host's message-only control window; "_irt" (with "irt")
// and then the "drm" value follow.
constexpr wchar_t kMessageWindowClass[] = L"msg_wnd";
constexpr wchar_t kIrtSuffix[] = L"_irt";

// To the launcher's window: start-up failed, the exit code (1 or 2) in
// wParam.
constexpr UINT WM_APP_START_FAILED = 0x8000;
// To the launcher's window: the host's main window has been destroyed.
constexpr UINT WM_APP_HOST_CLOSED = 0x800A;

// To the control window: quit CEF's message loop, proved by the quit token
// in wParam or kQuitMarker in lParam.
constexpr UINT WM_APP_QUIT = 0x8001;

// The launcher's commands to the host's main window. Each is answered with 1.
constexpr UINT WM_APP_OPEN_LOGIN = 0x8001;        // open the login popup
constexpr UINT WM_APP_SET_PIP_HANDLE = 0x8002;    // overlay handle in wParam
constexpr UINT WM_APP_BRING_TO_FRONT = 0x8004;    // show the main window
constexpr UINT WM_APP_FILTERED_NO_OP = 0x8005;    // passes the filter only
constexpr UINT WM_APP_FOCUS_PAGE = 0x8006;        // focus the page
constexpr UINT WM_APP_ALLOW_FOREGROUND = 0x800C;  // process id in wParam
constexpr UINT WM_APP_RELOAD = 0x8013;            // reload the main page

// Proof of a quit message from the main window's procedure; stands in for
// the quit token. Any fixed non-zero value: 0 is the lParam of the watch
// thread's message, which must carry the token.
constexpr LPARAM kQuitMarker = 0x51A7E;

// Flags for every synchronous message to another window: the one-second
// timeout applies only while the receiver is hung.
constexpr UINT kSendMessageFlags =
    SMTO_BLOCK | SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG;
constexpr UINT kSendMessageTimeoutMs = 1000;
