#pragma once

// A task that runs a function, for tests that post work to the stand-in's
// threads. Tests only.

#include <functional>
#include <utility>

#include "include/cef_task.h"

namespace cef_testing {

class FunctionTask : public CefTask {
 public:
  explicit FunctionTask(std::function<void()> function)
      : function_(std::move(function)) {}
  FunctionTask(const FunctionTask&) = delete;
  FunctionTask& operator=(const FunctionTask&) = delete;

  // CefTask methods:
  void Execute() override { function_(); }

 private:
  std::function<void()> function_;

  IMPLEMENT_REFCOUNTING(FunctionTask);
};

}  // namespace cef_testing
