#pragma once

// The stand-in's task loops. Each named CEF thread (TID_UI, TID_RENDERER,
// the browser's background threads) runs one MessageLoop: a Win32 message
// loop whose message-only window runs posted tasks, so that tasks also run
// inside the system's modal loops (menus, dialogs, window moves).

#include <windows.h>

#include <cstdint>
#include <functional>

#include "include/internal/cef_types.h"

namespace cef_internal {

class MessageLoop {
 public:
  // Binds the loop to the calling thread; its window lives on that thread.
  MessageLoop();
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Any thread. Tasks run on the loop's thread, in posting order (delayed
  // ones once due). False when the loop could not make its window.
  bool PostTask(std::function<void()> task, int64_t delay_ms = 0);

  // Loop's thread. Gets, translates and dispatches messages and runs tasks
  // until Quit, then, as Chromium's quit when idle, until nothing is
  // waiting any more: the messages and tasks already there (and those they
  // bring) still run; delayed tasks not due yet do not hold it. A Quit that
  // came before makes it end as soon as it is idle.
  void Run();
  // Any thread. The running (or the next) Run ends once idle.
  void Quit();
  // Any thread. CefQuitMessageLoop: as Quit while a Run is under way; as in
  // CEF, a quit that comes while none runs is dropped (false). Either way
  // TakeQuit sees it.
  bool QuitIfRunning();
  // Loop's thread. Handles the waiting messages and due tasks, then returns.
  void RunPending();
  // Loop's thread. Handles messages and runs due tasks until none is left.
  void RunUntilIdle();
  // Whether QuitIfRunning came since the last TakeQuit; clears it.
  bool TakeQuit();

  bool BelongsToCurrentThread() const;
  DWORD thread_id() const { return thread_id_; }

 private:
  struct State;
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  void RunDueTasks();
  bool HasDueTasks();

  DWORD thread_id_;
  HWND window_ = nullptr;
  State* state_;
};

// UI thread. Whether CefQuitMessageLoop came since the last call; clears it
// (cef_testing::TakeMessageLoopQuit).
bool TakeUiLoopQuit();

// Any thread. The named thread is starting: until it registers its loop,
// the tasks posted to it wait, in order, and go to that loop then. As with
// Chromium's threads, whoever starts one need not wait for it.
void ExpectThread(cef_thread_id_t id);

// Makes `loop` the loop of the named thread (null: the thread is gone; the
// tasks still waiting for it are dropped). The loop must belong to the
// calling thread when set.
void RegisterThread(cef_thread_id_t id, MessageLoop* loop);

// Any thread. Posts to the named thread's loop (or, while it starts, to
// the tasks waiting for it); false when that thread does not exist in this
// process.
bool PostToThread(cef_thread_id_t id,
                  std::function<void()> task,
                  int64_t delay_ms = 0);

// Any thread. Runs the task on the browser's UI thread, inside
// CefRunMessageLoop (or CefDoMessageLoopWork). False before CefInitialize
// and after CefShutdown; the task is then dropped.
bool PostToUiThread(std::function<void()> task);

bool IsCurrentThread(cef_thread_id_t id);

}  // namespace cef_internal
