#pragma once

// The main window's procedure: the launcher's window-message commands, the
// events that the launcher service hears of, the close road and the
// overlay's focus and click handling; and the procedure of the main
// window's first child (the page's window). Both run on the main thread.

#include <windows.h>

#include <string>

// The procedures that MainWindowProc and MainChildWindowProc replaced; every
// message they do not consume goes on to these.
extern WNDPROC g_main_window_prev_proc;
extern WNDPROC g_main_child_prev_proc;

LRESULT CALLBACK MainWindowProc(HWND window,
                                UINT message,
                                WPARAM wparam,
                                LPARAM lparam);
LRESULT CALLBACK MainChildWindowProc(HWND window,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam);

// Shows |window| above all others without leaving it topmost. Does nothing
// before the main window's first load end.
void BringWindowToFront(HWND window);

// Lets |message| reach |window| from processes of lower integrity.
BOOL AllowWindowMessage(HWND window, UINT message);

// Subclasses |window| with |procedure|, once: the procedure it replaces goes
// to |*previous|, which |procedure| hands every message it does not handle.
// False, with nothing changed, when |procedure| already is the window's, so
// that it never becomes its own previous procedure. A null |*previous| after
// a true answer means that the window could not be subclassed.
bool InstallWindowProcedure(HWND window, WNDPROC procedure, WNDPROC* previous);

// Marks the start of the main window's close: an allowed close request, or
// CEF's close of the main browser (its DoClose). The window hides itself
// while it is destroyed; such a hide is no user's and opens no login popup.
// Never undone.
void SetMainWindowClosing();
bool IsMainWindowClosing();

// This process's control window: among the message-only windows of
// |class_name| with the empty title, the one that a thread of this process
// owns (another host on the desktop may have one of the same class).
HWND FindOwnControlWindow(const std::wstring& class_name);
