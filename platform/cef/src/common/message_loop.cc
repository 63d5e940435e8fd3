#include "src/common/message_loop.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <queue>
#include <vector>

#include "include/base/cef_logging.h"

namespace cef_internal {

namespace {

const wchar_t kWindowClass[] = L"CefTaskWindow";
const UINT kWakeMessage = WM_APP + 0x3CEF;
const UINT_PTR kDelayTimer = 1;

ATOM RegisterWindowClass() {
  static ATOM atom = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window below
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    ATOM result = RegisterClassExW(&wc);
    if (!result)
      LOG(ERROR) << "Could not register the task window class: "
                 << GetLastError();
    return result;
  }();
  return atom;
}

ULONGLONG Now() {
  return GetTickCount64();
}

// Which loop serves each named thread. Guarded by g_threads_lock.
std::mutex g_threads_lock;
MessageLoop* g_threads[TID_RENDERER + 1] = {};

// The tasks posted to a thread that is starting, until it registers its
// loop. Guarded by g_threads_lock.
struct WaitingTask {
  std::function<void()> task;
  ULONGLONG due;  // 0: at once
};
struct StartingThread {
  bool starting = false;
  std::vector<WaitingTask> tasks;
};
StartingThread g_starting[TID_RENDERER + 1];

}  // namespace

struct MessageLoop::State {
  struct Delayed {
    ULONGLONG due;
    uint64_t sequence;
    std::function<void()> task;
    bool operator>(const Delayed& o) const {
      return due != o.due ? due > o.due : sequence > o.sequence;
    }
  };

  std::mutex lock;
  std::deque<std::function<void()>> ready;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>>
      delayed;
  uint64_t next_sequence = 0;
  bool wake_pending = false;
  std::atomic<bool> quit{false};
  std::atomic<int> running{0};           // Run calls under way
  std::atomic<bool> quit_called{false};  // for TakeQuit
};

MessageLoop::MessageLoop()
    : thread_id_(GetCurrentThreadId()), state_(new State) {
  if (RegisterWindowClass()) {
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  if (!window_) {
    LOG(ERROR) << "Could not create the task window: " << GetLastError();
    return;
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&MessageLoop::WindowProc));
}

MessageLoop::~MessageLoop() {
  {
    std::lock_guard<std::mutex> guard(g_threads_lock);
    for (auto& loop : g_threads) {
      if (loop == this)
        loop = nullptr;
    }
  }
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  // Tasks that never ran are dropped here, with what they hold.
  delete state_;
}

bool MessageLoop::PostTask(std::function<void()> task, int64_t delay_ms) {
  if (!window_ || !task)
    return false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (delay_ms > 0) {
      state_->delayed.push(State::Delayed{
          Now() + delay_ms, state_->next_sequence++, std::move(task)});
    } else {
      state_->ready.push_back(std::move(task));
    }
    wake = !state_->wake_pending;
    state_->wake_pending = true;
  }
  if (wake && !PostMessageW(window_, kWakeMessage, 0, 0)) {
    LOG(ERROR) << "Could not wake the task loop: " << GetLastError();
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->wake_pending = false;
  }
  return true;
}

void MessageLoop::Run() {
  DCHECK(BelongsToCurrentThread());
  ++state_->running;
  MSG msg;
  while (!state_->quit.load()) {
    const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
    if (result == -1) {
      LOG(ERROR) << "GetMessage failed: " << GetLastError();
      break;
    }
    if (result == 0) {
      // As in Chromium, WM_QUIT does not end the loop: only Quit does.
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // As Chromium's quit when idle: what is waiting still runs.
  RunUntilIdle();
  state_->quit.store(false);
  --state_->running;
}

void MessageLoop::RunUntilIdle() {
  DCHECK(BelongsToCurrentThread());
  MSG msg;
  for (;;) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_QUIT) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      continue;
    }
    if (!HasDueTasks())
      return;
    RunDueTasks();
  }
}

bool MessageLoop::HasDueTasks() {
  std::lock_guard<std::mutex> guard(state_->lock);
  return !state_->ready.empty() ||
         (!state_->delayed.empty() && state_->delayed.top().due <= Now());
}

void MessageLoop::Quit() {
  state_->quit.store(true);
  // Wakes GetMessage so that Run sees the request.
  if (window_)
    PostMessageW(window_, WM_NULL, 0, 0);
}

bool MessageLoop::QuitIfRunning() {
  state_->quit_called.store(true);
  if (state_->running.load() == 0)
    return false;
  Quit();
  return true;
}

void MessageLoop::RunPending() {
  DCHECK(BelongsToCurrentThread());
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT)
      continue;  // ignored, as in Run
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  RunDueTasks();
}

bool MessageLoop::TakeQuit() {
  return state_->quit_called.exchange(false);
}

bool MessageLoop::BelongsToCurrentThread() const {
  return GetCurrentThreadId() == thread_id_;
}

void MessageLoop::RunDueTasks() {
  // Runs the tasks that are ready now; tasks they post wait for the next
  // wake-up, so that window messages are not starved.
  size_t budget;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->wake_pending = false;
    const ULONGLONG now = Now();
    while (!state_->delayed.empty() && state_->delayed.top().due <= now) {
      state_->ready.push_back(
          std::move(const_cast<State::Delayed&>(state_->delayed.top()).task));
      state_->delayed.pop();
    }
    budget = state_->ready.size();
  }
  while (budget-- > 0) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(state_->lock);
      if (state_->ready.empty())
        break;
      task = std::move(state_->ready.front());
      state_->ready.pop_front();
    }
    task();
  }
  bool wake = false;
  ULONGLONG next_due = 0;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->ready.empty() && !state_->wake_pending) {
      state_->wake_pending = true;
      wake = true;
    }
    if (!state_->delayed.empty())
      next_due = state_->delayed.top().due;
  }
  if (wake)
    PostMessageW(window_, kWakeMessage, 0, 0);
  if (next_due) {
    const ULONGLONG now = Now();
    const UINT wait =
        next_due > now ? static_cast<UINT>(next_due - now) : USER_TIMER_MINIMUM;
    SetTimer(window_, kDelayTimer, wait, nullptr);
  } else {
    KillTimer(window_, kDelayTimer);
  }
}

// static
LRESULT CALLBACK MessageLoop::WindowProc(HWND hwnd,
                                         UINT message,
                                         WPARAM wparam,
                                         LPARAM lparam) {
  auto* loop =
      reinterpret_cast<MessageLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (loop && (message == kWakeMessage ||
               (message == WM_TIMER && wparam == kDelayTimer))) {
    loop->RunDueTasks();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void ExpectThread(cef_thread_id_t id) {
  std::lock_guard<std::mutex> guard(g_threads_lock);
  if (id >= 0 && id <= TID_RENDERER && !g_threads[id])
    g_starting[id].starting = true;
}

void RegisterThread(cef_thread_id_t id, MessageLoop* loop) {
  DCHECK(!loop || loop->BelongsToCurrentThread());
  std::vector<WaitingTask> dropped;
  std::lock_guard<std::mutex> guard(g_threads_lock);
  if (id < 0 || id > TID_RENDERER)
    return;
  g_threads[id] = loop;
  StartingThread& starting = g_starting[id];
  starting.starting = false;
  if (!loop) {
    // Released after the lock: a task's captures may post on destruction.
    dropped.swap(starting.tasks);
    return;
  }
  // Under the lock, so that they go before anything posted from now on. A
  // delayed task stays delayed even when due already, so that it runs after
  // the tasks that did not wait, as in a loop that was there all along.
  const ULONGLONG now = Now();
  for (WaitingTask& waiting : starting.tasks) {
    int64_t delay_ms = 0;
    if (waiting.due)
      delay_ms =
          waiting.due > now ? static_cast<int64_t>(waiting.due - now) : 1;
    loop->PostTask(std::move(waiting.task), delay_ms);
  }
  starting.tasks.clear();
}

bool PostToThread(cef_thread_id_t id,
                  std::function<void()> task,
                  int64_t delay_ms) {
  std::lock_guard<std::mutex> guard(g_threads_lock);
  if (id < 0 || id > TID_RENDERER)
    return false;
  if (!g_threads[id]) {
    if (!g_starting[id].starting || !task)
      return false;
    g_starting[id].tasks.push_back(
        WaitingTask{std::move(task), delay_ms > 0 ? Now() + delay_ms : 0});
    return true;
  }
  // Held under the registry lock so that the loop cannot go away meanwhile.
  return g_threads[id]->PostTask(std::move(task), delay_ms);
}

bool PostToUiThread(std::function<void()> task) {
  return PostToThread(TID_UI, std::move(task));
}

bool IsCurrentThread(cef_thread_id_t id) {
  std::lock_guard<std::mutex> guard(g_threads_lock);
  return id >= 0 && id <= TID_RENDERER && g_threads[id] &&
         g_threads[id]->BelongsToCurrentThread();
}

}  // namespace cef_internal
