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

// The script that hands a page its environment: "window.__launcher__.env="
// followed by |environment| and ";". A text that is no JSON (empty, cut
// short, or anything else the service may answer) becomes "{}", so that a
// page never runs the service's text as code, nor meets a syntax error.
std::string MakeEnvironmentScript(const std::string& environment);
