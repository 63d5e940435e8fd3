#pragma once

#include <string>

#include "include/cef_command_line.h"

namespace cef_internal {

// A subprocess logs where its browser process told it to ("log-file",
// "log-severity").
void ConfigureSubprocessLogging(CefRefPtr<CefCommandLine> command_line);

// Where log lines go from now on: the file (appended to), or the standard
// error stream when the file is empty; lines below min_level are dropped
// (cef::logging::LOG_NUM_SEVERITIES or more: nothing is logged).
void SetLogDestination(const std::wstring& file, int min_level);

std::string FormatLogLine(const char* file,
                          int line,
                          int severity,
                          const char* message);

}  // namespace cef_internal
