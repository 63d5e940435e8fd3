#pragma once

#include "include/base/cef_logging.h"

// The host's log lines name their unit by its place in the source tree
// (such as "app/shared/external_url"), not by the path the compiler was given,
// so that they read the same on every build machine. Like LOG(), the message
// is built only when the severity is logged, and it keeps the thread's
// last-error value.
#define HOST_LOG(source, severity)                                       \
  LAZY_STREAM(::cef::logging::LogMessage(source, __LINE__,               \
                                         ::cef::logging::LOG_##severity) \
                  .stream(),                                             \
              LOG_IS_ON(severity))
