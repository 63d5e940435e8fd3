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

#include <functional>
#include <memory>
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

// The links on their way to the system's default handler: each through a
// hand-over process, started on CEF's TID_FILE_USER_BLOCKING thread and
// awaited on a thread of its own. Only a few are under way at once and a few
// more wait their turn: a page that opens links in a loop cannot start a
// crowd of processes, nor a queue that outlasts it; the links beyond are
// refused and logged. Once the host is ending (Stop) no hand-over starts:
// every link still waiting, and every start already queued for the file
// thread (CEF runs those during CefShutdown), is logged as dropped.
//
// Thread-safe: the UI thread hands links over, the file thread starts the
// hand-overs, a thread of each waits for its end. What they share lives as
// long as the last of them, and once Stop has returned a waiting thread
// neither logs nor posts: one that outlives the object, or CefShutdown, or
// the host's main function, touches nothing but that.
class ExternalUrlHandOver {
 public:
  // Waits until one hand-over is over; why its link did not open, empty
  // when it did.
  using Awaiter = std::function<std::string()>;
  // Starts the hand-over of one link; what waits for its end, or nothing
  // when none started (logged).
  using Starter = std::function<Awaiter(const std::string& url)>;

  // Hand-overs under way at once (started, or their start queued): enough
  // for a few links that hang in the shell (Wine's, on long links, for up
  // to half a minute) without holding up the next.
  static constexpr size_t kMaxUnderWay = 4;
  // Links waiting beyond those: a short burst of clicks waits its turn; a
  // page that opens more is refused.
  static constexpr size_t kMaxWaiting = 4;

  // Through the host's own hand-over process.
  ExternalUrlHandOver();
  // Through |starter|, called on the file thread.
  explicit ExternalUrlHandOver(Starter starter);
  // Stops.
  ~ExternalUrlHandOver();
  ExternalUrlHandOver(const ExternalUrlHandOver&) = delete;
  ExternalUrlHandOver& operator=(const ExternalUrlHandOver&) = delete;

  // Any thread. Hands the escaped |url| over, or refuses it with a log
  // line when too many wait or the host is ending. Returns at once.
  void HandOver(const std::string& url);

  // Any thread. The host is ending: no hand-over starts from here on. The
  // links waiting are logged as dropped at once, the starts queued for the
  // file thread when they come; a start that was being made has been made
  // when this returns. Links handed over later are refused.
  void Stop();

  // What the threads share (external_url.cc).
  struct State;

 private:
  const std::shared_ptr<State> state_;
};

// Body of the hand-over process: ShellExecuteA "open" of the link that
// |command_line| carries. Returns an ExternalUrlExitCode.
int RunExternalUrlProcess(CefRefPtr<CefCommandLine> command_line);
