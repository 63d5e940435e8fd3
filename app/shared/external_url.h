#pragma once

// Links handed to the system's default handler (ShellExecuteA "open").
//
// A handler is a command line with the link in place of "%1", so the link is
// escaped first, as Chromium escapes a URL for an external handler: the
// handler then gets it as one argument, whatever a page or the launcher
// service put in it. The shell call itself runs in a short-lived process of
// this executable, started and waited for off the UI thread: a shell that
// fails on a link (Wine's crashes the calling process on links of about 1,000
// characters, or ends the calling thread) takes only that process down, and
// the host goes on serving the launcher.

#include <string>

#include "include/cef_command_line.h"

// The "type" switch value of the hand-over process, and the switch that
// carries its link.
constexpr char kExternalUrlProcessType[] = "external-url";
constexpr char kExternalUrlSwitch[] = "url";

// How the hand-over process ends; any other exit code is a crash.
enum ExternalUrlExitCode : int {
  kExternalUrlOpened = 0,
  kExternalUrlNoLink = 1,    // the command line carries no link
  kExternalUrlNoReturn = 2,  // the shell call ended its thread or hung
  // ShellExecuteA's error (0 to 32) added to this.
  kExternalUrlRefused = 0x100,
};

// |text| with every byte percent-encoded that a handler's command line or a
// shell would read as more than a link: controls, space, '"', '<', '>', '\',
// '^', '`', '{', '|', '}', DEL, every byte that is not ASCII, and a '%' that
// does not begin an escape of two hex digits. What a URL needs stays as it
// is (letters, digits, ";/?:@&=+$,", "-_.!~*'()", '#', '[', ']' and "%XX").
std::string EscapeExternalHandlerValue(const std::string& text);

// Hands the escaped |url| to the system's default handler through a
// hand-over process, started on CEF's TID_FILE_USER_BLOCKING thread and
// awaited on a thread of its own; logs a link that did not open and why.
// Returns at once.
void HandOverExternalUrl(const std::string& url);

// Body of the hand-over process: ShellExecuteA "open" of the link that
// |command_line| carries. Returns an ExternalUrlExitCode.
int RunExternalUrlProcess(CefRefPtr<CefCommandLine> command_line);
