#include "include/cef_task.h"

#include <memory>

#include "include/base/cef_logging.h"
#include "src/common/message_loop.h"
#include "src/common/shutdown_checker.h"

namespace {

bool ValidThread(CefThreadId id) {
  return id >= TID_UI && id <= TID_RENDERER;
}

// A runner names a thread; it posts through the thread registry, so that it
// stays safe to use after its thread is gone (posts then fail).
class CefTaskRunnerImpl : public CefTaskRunner {
 public:
  explicit CefTaskRunnerImpl(CefThreadId id) : id_(id) {}

  // CefTaskRunner methods:
  bool IsSame(CefRefPtr<CefTaskRunner> that) override {
    return that && that->BelongsToThread(id_);
  }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(id_); }
  bool BelongsToThread(CefThreadId threadId) override {
    return threadId == id_;
  }
  bool PostTask(CefRefPtr<CefTask> task) override {
    return CefPostTask(id_, task);
  }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64 delay_ms) override {
    return CefPostDelayedTask(id_, task, delay_ms);
  }

 private:
  const CefThreadId id_;
  IMPLEMENT_CEF_OBJECT_REFCOUNTING(CefTaskRunnerImpl);
};

}  // namespace

// static
CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  for (int id = TID_UI; id <= TID_RENDERER; ++id) {
    if (cef_internal::IsCurrentThread(static_cast<CefThreadId>(id)))
      return new CefTaskRunnerImpl(static_cast<CefThreadId>(id));
  }
  return nullptr;
}

// static
CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId threadId) {
  if (!ValidThread(threadId))
    return nullptr;
  return new CefTaskRunnerImpl(threadId);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  return cef_internal::IsCurrentThread(threadId);
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(threadId, task, 0);
}

bool CefPostDelayedTask(CefThreadId threadId,
                        CefRefPtr<CefTask> task,
                        int64 delay_ms) {
  if (!task)
    return false;
  // As in CEF, the context is not checked: during CefShutdown a post
  // succeeds (the task runs when CefShutdown still runs the queued ones).
  // There is no runner for a thread before CefInitialize, nor once
  // CefShutdown has ended it.
  // The task is the application's: it runs, and goes, as the application's
  // own code, even inside CefShutdown (whose check then sees what it lets
  // go of).
  struct ApplicationTask {
    explicit ApplicationTask(CefRefPtr<CefTask> task) : task(task) {}
    ~ApplicationTask() {
      cef_internal::ScopedApplicationCode application_code;
      task = nullptr;
    }
    CefRefPtr<CefTask> task;
  };
  auto holder = std::make_shared<ApplicationTask>(task);
  const bool posted = cef_internal::PostToThread(
      threadId,
      [holder] {
        cef_internal::ScopedApplicationCode application_code;
        holder->task->Execute();
      },
      delay_ms);
  if (!posted)
    LOG(WARNING) << "No task runner for threadId " << threadId;
  return posted;
}
