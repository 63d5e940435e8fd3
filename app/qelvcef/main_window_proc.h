#pragma once

// The main window's procedure: the launcher's window-message commands, the
// events that the launcher service hears of, the close road and the
// overlay's focus and click handling; and the procedure of the main
// window's first child (the page's window). Both run on the main thread.

#include <windows.h>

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
