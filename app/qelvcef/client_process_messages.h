#pragma once

// Helpers of the renderer-message dispatch (client_process_messages.cc),
// for the dispatch itself and its tests.

#include <cstdint>
#include <string>

// The load-test report: "LOAD_TEST_FINISHED PID[<pid>] [<command line in
// UTF-8>] [<elapsed> ms]" and a line feed.
std::string MakeLoadTestLine(uint32_t process_id,
                             const std::wstring& command_line,
                             uint32_t elapsed_ms);
