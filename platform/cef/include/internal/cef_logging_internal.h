#pragma once

#include <cstddef>

#ifdef __cplusplus
extern "C" {
#endif

// The lowest severity that is logged (cef::logging severities: -1 verbose,
// 0 info, 1 warning, 2 error, 3 fatal).
int cef_get_min_log_level();
int cef_get_vlog_level(const char* file_start, size_t N);
// Writes one log line in CEF's format to the log destination.
void cef_log(const char* file, int line, int severity, const char* message);

#ifdef __cplusplus
}
#endif
