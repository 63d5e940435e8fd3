#include "app/shared/external_url.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "include/cef_task.h"

#include "app/qelvcef/app_settings.h"
#include "app/shared/client_util_win.h"
#include "app/shared/executable_path.h"
#include "app/shared/host_logging.h"
#include "win/scoped_handle.h"

namespace {

constexpr char kLogSource[] = "app/shared/external_url";

// How long the hand-over process gives the shell call. ShellExecute returns
// once the handler has started (or its DDE conversation is over); a call
// still running by then is taken for hung.
constexpr DWORD kShellCallTimeoutMs = 30000;
// How long the host waits for the hand-over process: the shell call's time
// and some, before it ends the process itself.
constexpr DWORD kHandOverTimeoutMs = kShellCallTimeoutMs + 5000;

// Whether byte |c| is percent-encoded for an external handler: Chromium's
// own table, one bit per byte value, 32 to a word.
bool IsEscapedForExternalHandler(unsigned char c) {
  static constexpr uint32_t kEscaped[8] = {
      0xffffffff,  // 0x00-0x1F: controls
      0x50000025,  // 0x20-0x3F: space " % < >
      0x50000000,  // 0x40-0x5F: \ ^
      0xb8000001,  // 0x60-0x7F: ` { | } DEL
      0xffffffff,  // 0x80-0x9F: not ASCII
      0xffffffff,  // 0xA0-0xBF
      0xffffffff,  // 0xC0-0xDF
      0xffffffff,  // 0xE0-0xFF
  };
  return (kEscaped[c >> 5] & (1u << (c & 31))) != 0;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// The shell call of the hand-over process, shared with the thread that
// makes it; |result| stays -1 until ShellExecuteA has returned.
struct ShellCall {
  std::string url;
  std::atomic<INT_PTR> result{-1};
};

// The thread's parameter: its own reference to the call.
using ShellCallRef = std::shared_ptr<ShellCall>;

DWORD WINAPI CallShell(void* param) {
  const ShellCallRef call =
      *std::unique_ptr<ShellCallRef>(static_cast<ShellCallRef*>(param));
  // Shell extensions that a handler may go through are COM objects.
  const HRESULT com = CoInitializeEx(
      nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The UTF-8 bytes go through unchanged as narrow text (ASCII once
  // escaped).
  const HINSTANCE result = ShellExecuteA(nullptr, "open", call->url.c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
  call->result.store(reinterpret_cast<INT_PTR>(result));
  if (SUCCEEDED(com))
    CoUninitialize();
  return 0;
}

// Why a hand-over process that has ended did not open its link; nothing
// when it did.
std::string HandOverFailure(DWORD exit_code) {
  constexpr DWORD kRefused = kExternalUrlRefused;
  if (exit_code == kExternalUrlOpened)
    return std::string();
  if (exit_code >= kRefused && exit_code <= kRefused + 32) {
    return fmt::format(
        "the system's handler refused it (ShellExecute error {})",
        exit_code - kRefused);
  }
  if (exit_code == kExternalUrlNoReturn)
    return "the shell call did not return";
  return fmt::format("the hand-over process ended with 0x{:08X}", exit_code);
}

void LogLinkNotOpened(size_t length, const std::string& why) {
  HOST_LOG(kLogSource, ERROR)
      << "Link not opened (" << length << " characters): " << why;
}

// Waits for a hand-over process (ending it when it overstays); why its
// link did not open, empty when it did.
std::string AwaitHandOver(HANDLE process) {
  if (WaitForSingleObject(process, kHandOverTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process, kExternalUrlNoReturn);
    return fmt::format("the hand-over process did not end in {} s",
                       kHandOverTimeoutMs / 1000);
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process, &exit_code);
  return HandOverFailure(exit_code);
}

// Starts the hand-over process for |url|; what waits for its end.
ExternalUrlHandOver::Awaiter StartHandOverProcess(const std::string& url) {
  const std::wstring program = ExecutablePath();
  if (program.empty()) {
    LogLinkNotOpened(url.size(), "the executable's path is unknown");
    return nullptr;
  }
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->SetProgram(program);
  command_line->AppendSwitchWithValue(switches::kType, kExternalUrlProcessType);
  command_line->AppendSwitchWithValue(kExternalUrlSwitch, url);
  std::wstring text = command_line->GetCommandLineString().ToWString();

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &text[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    LogLinkNotOpened(url.size(),
                     fmt::format("could not start the hand-over process "
                                 "(error {})",
                                 GetLastError()));
    return nullptr;
  }
  auto process = std::make_shared<ScopedHandle>(info.hProcess);
  ScopedHandle thread(info.hThread);
  // The handler's window may come to the front, as it would when the host
  // called the shell itself.
  AllowSetForegroundWindow(info.dwProcessId);
  return [process] { return AwaitHandOver(process->Get()); };
}

void LogLinkDropped(size_t length, const char* why) {
  HOST_LOG(kLogSource, ERROR)
      << "Link dropped (" << length << " characters): " << why;
}

constexpr char kTooManyWait[] = "too many links wait to be handed over";
constexpr char kHostEnding[] = "the host is ending";

}  // namespace

struct ExternalUrlHandOver::State {
  explicit State(Starter starter) : starter(std::move(starter)) {}

  // Called on the file thread, with |start_lock| held.
  const Starter starter;

  // Guards what follows; never held while a process starts or ends.
  std::mutex lock;
  bool stopped = false;
  // Posted to the file thread, or started and not yet over.
  size_t under_way = 0;
  std::deque<std::string> waiting;

  // Held by the file thread while it starts a hand-over (taken before
  // |lock|): Stop waits for a start that has begun.
  std::mutex start_lock;
};

namespace {

using State = ExternalUrlHandOver::State;

void StartNextLocked(const std::shared_ptr<State>& state);

// A hand-over is over: its place goes to the next link. Once the host is
// ending nothing is logged any more (logged under the lock, so that none
// is under way when Stop returns): this thread may outlive the host's main
// function, and what logging needs with it.
void FinishHandOver(const std::shared_ptr<State>& state,
                    size_t length,
                    const std::string& failure) {
  std::lock_guard<std::mutex> guard(state->lock);
  --state->under_way;
  if (!failure.empty() && !state->stopped)
    LogLinkNotOpened(length, failure);
  StartNextLocked(state);
}

void AwaitOnThreadOfItsOwn(const std::shared_ptr<State>& state,
                           size_t length,
                           ExternalUrlHandOver::Awaiter awaiter) {
  auto await = [state, length, awaiter] {
    FinishHandOver(state, length, awaiter());
  };
  try {
    // A shell call that hangs holds up no later link.
    std::thread(await).detach();
  } catch (const std::system_error&) {
    // No thread to spare: wait here, holding up later links instead.
    await();
  }
}

class HandOverTask : public CefTask {
 public:
  HandOverTask(std::shared_ptr<State> state, std::string url)
      : state_(std::move(state)), url_(std::move(url)) {}
  // A task that never ran (the stand-in's file threads, and CEF's once
  // they are gone, drop what is still queued) is a link dropped at the
  // end. Takes no lock: a failed post releases the task under one.
  ~HandOverTask() override {
    if (!settled_)
      LogLinkDropped(url_.size(), kHostEnding);
  }
  HandOverTask(const HandOverTask&) = delete;
  HandOverTask& operator=(const HandOverTask&) = delete;

  // The link has been logged elsewhere.
  void Settle() { settled_ = true; }

  // CefTask methods:
  void Execute() override {
    settled_ = true;
    ExternalUrlHandOver::Awaiter awaiter;
    {
      std::lock_guard<std::mutex> start(state_->start_lock);
      {
        std::lock_guard<std::mutex> guard(state_->lock);
        // CEF runs the file thread's tasks during CefShutdown too.
        if (state_->stopped) {
          --state_->under_way;
          LogLinkDropped(url_.size(), kHostEnding);
          return;
        }
      }
      awaiter = state_->starter(url_);
    }
    if (awaiter)
      AwaitOnThreadOfItsOwn(state_, url_.size(), std::move(awaiter));
    else
      FinishHandOver(state_, url_.size(), std::string());
  }

 private:
  const std::shared_ptr<State> state_;
  const std::string url_;
  bool settled_ = false;
  IMPLEMENT_REFCOUNTING(HandOverTask);
};

// Posts the starts of waiting links while there is room under way. Posts
// nothing once the host is ending: CefPostTask may not be called while
// CefShutdown runs.
void StartNextLocked(const std::shared_ptr<State>& state) {
  while (!state->stopped && !state->waiting.empty() &&
         state->under_way < ExternalUrlHandOver::kMaxUnderWay) {
    const size_t length = state->waiting.front().size();
    CefRefPtr<HandOverTask> task =
        new HandOverTask(state, std::move(state->waiting.front()));
    state->waiting.pop_front();
    // Off the UI thread, as Chromium calls the shell: the handler may talk
    // to the windows of this process (DDE) while the call runs.
    if (CefPostTask(TID_FILE_USER_BLOCKING, task)) {
      ++state->under_way;
    } else {
      task->Settle();
      LogLinkNotOpened(length, "no thread for the hand-over");
    }
  }
}

}  // namespace

std::string EscapeExternalHandlerValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool keeps_escape = c == '%' && i + 2 < text.size() &&
                              IsHexDigit(text[i + 1]) &&
                              IsHexDigit(text[i + 2]);
    if (keeps_escape || !IsEscapedForExternalHandler(c)) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 0xF]);
    }
  }
  return escaped;
}

ExternalUrlHandOver::ExternalUrlHandOver()
    : ExternalUrlHandOver(StartHandOverProcess) {}

ExternalUrlHandOver::ExternalUrlHandOver(Starter starter)
    : state_(std::make_shared<State>(std::move(starter))) {}

ExternalUrlHandOver::~ExternalUrlHandOver() {
  Stop();
}

void ExternalUrlHandOver::HandOver(const std::string& url) {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->stopped) {
    LogLinkDropped(url.size(), kHostEnding);
    return;
  }
  // Links wait only while every place under way is taken.
  if (state_->waiting.size() >= kMaxWaiting) {
    LogLinkDropped(url.size(), kTooManyWait);
    return;
  }
  state_->waiting.push_back(url);
  StartNextLocked(state_);
}

void ExternalUrlHandOver::Stop() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->stopped)
      return;
    state_->stopped = true;
    for (const std::string& url : state_->waiting)
      LogLinkDropped(url.size(), kHostEnding);
    state_->waiting.clear();
  }
  // A start that has begun ends before the host goes on ending.
  std::lock_guard<std::mutex> start(state_->start_lock);
}

int RunExternalUrlProcess(CefRefPtr<CefCommandLine> command_line) {
  auto call = std::make_shared<ShellCall>();
  call->url = command_line->GetSwitchValue(kExternalUrlSwitch).ToString();
  if (call->url.empty())
    return kExternalUrlNoLink;
  // On a thread of its own: a shell that ends its calling thread leaves this
  // one to report it, and one that hangs is given a bounded time.
  auto param = std::make_unique<ShellCallRef>(call);
  ScopedHandle thread(
      CreateThread(nullptr, 0, CallShell, param.get(), 0, nullptr));
  if (!thread.IsValid())
    return kExternalUrlNoReturn;
  param.release();  // the thread's now
  WaitForSingleObject(thread.Get(), kShellCallTimeoutMs);
  const INT_PTR result = call->result.load();
  if (result < 0) {
    // The shell's thread is dead or stuck, maybe holding locks that a
    // normal exit would wait for.
    TerminateProcess(GetCurrentProcess(), kExternalUrlNoReturn);
    return kExternalUrlNoReturn;
  }
  return result > 32 ? kExternalUrlOpened
                     : kExternalUrlRefused + static_cast<int>(result);
}
