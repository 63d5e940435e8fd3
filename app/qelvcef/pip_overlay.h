#pragma once

// The picture-in-picture overlay: named kernel objects shared with the
// overlay hook module, the overlay area of the main page, the game
// activation and the small always-on-top overlay window. All on the main
// thread, except the placement of a new overlay window.

#include <windows.h>

#include <string>

// The procedures that PipWindowProc and PipChildWindowProc replaced on the
// overlay window and on its first child.
extern WNDPROC g_pip_window_prev_proc;
extern WNDPROC g_pip_child_prev_proc;

LRESULT CALLBACK PipWindowProc(HWND window,
                               UINT message,
                               WPARAM wparam,
                               LPARAM lparam);
LRESULT CALLBACK PipChildWindowProc(HWND window,
                                    UINT message,
                                    WPARAM wparam,
                                    LPARAM lparam);

// The blink scripts: the main page's (run once, at the main window's first
// load end, with its pixels paused) and the overlay page's (at each of its
// load ends, blinking at once on a black page).
std::string MainPageBlinkScript();
std::string PipPageBlinkScript();

// Starts the detached thread that places a new overlay window in the
// screen's bottom right corner after 500 ms and shows it without
// activating it.
void StartPipPlacementTask(HWND window);

// Resets the full-screen event when it is open.
void ResetPipFsActiveEvent();

// Closes whichever of the overlay's four handle semaphores are open.
void ClosePipHandleSemaphores();
