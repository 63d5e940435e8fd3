// The browser process's end of the renderer pipe.

#include "src/browser/renderer_link.h"

#include <ntsecapi.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "src/browser/browser_registry.h"
#include "src/common/message_loop.h"
#include "src/common/pipe_channel.h"
#include "src/common/process_message_impl.h"
#include "src/common/renderer_switches.h"
#include "src/common/renderer_wire.h"
#include "src/common/subprocess.h"

namespace cef_internal {
namespace {

// A random token the renderer must present: only the process this browser
// started may take part in the link.
std::string MakeToken() {
  // Sixteen random bytes become a token of 32 lowercase hex characters.
  unsigned char bytes[16] = {};
  // When the system random source fails, the failure is logged and the bytes come instead from the
  // tick count and process id stepped through a fixed recurrence, with the top byte of each step
  // kept.
  if (!RtlGenRandom(bytes, sizeof(bytes))) {
    LOG(ERROR) << "Could not make a random token for the renderer link";
    ULONGLONG seed = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761u);
    for (auto& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string token;
  char hex[3];
  for (unsigned char b : bytes) {
    // "%02x" in a 3-byte buffer writes two hex digits plus the terminator, so 0x0a becomes "0a".
    snprintf(hex, sizeof(hex), "%02x", b);
    token += hex;
  }
  return token;
}

// The state of one renderer link, shared by the UI thread, the pipe's
// thread and the process launcher thread.
struct LinkState {
  // Guards the four fields below; changed is notified after every change so that the testing waits
  // wake up.
  std::mutex mutex;
  std::condition_variable changed;
  // connected is set by the accept callback after a valid hello, and ended when the pipe's thread
  // reports that the link is over.
  bool connected = false;
  bool ended = false;
  // The renderer's launch is decided; renderer_pid is 0 when it did not
  // start.
  bool launch_decided = false;
  DWORD renderer_pid = 0;
};

// The link of this CefInitialize. Made and replaced by StartRendererLink on
// the UI thread; used on the UI thread.
struct RendererLink {
  // Null when the pipe could not be made, when the launch could not be requested, or once the
  // renderer is known not to have started; SendToRenderer then drops everything.
  std::unique_ptr<PipeChannel> channel;
  // Shared so that callbacks on the pipe and launcher threads keep the state alive after the link
  // is replaced or deleted.
  std::shared_ptr<LinkState> state = std::make_shared<LinkState>();
};
// Owned; deleted only by StopRendererLink.
RendererLink* g_link = nullptr;

bool RendererDidNotStart(LinkState* state) {
  std::lock_guard<std::mutex> guard(state->mutex);
  // False while the launch is still undecided, so frames sent early are queued in the channel
  // instead of dropped.
  return state->launch_decided && !state->renderer_pid;
}

// UI thread: the renderer of `state`'s link did not start. What waits for
// it can never go; the pipe's thread is ended.
void CloseLinkWithoutRenderer(const std::shared_ptr<LinkState>& state) {
  // Comparing the state drops a late launch result from an earlier link, so it cannot close the
  // channel of the link that replaced it.
  if (!g_link || g_link->state != state || !g_link->channel)
    return;
  LOG(WARNING) << "No renderer process started; what was sent to it is "
                  "dropped";
  g_link->channel->Close();
  g_link->channel.reset();
}

// Tests: where the renderer's messages go instead of the browsers.
std::mutex g_hook_mutex;
RendererMessageHook g_hook;

void DeliverOnUiThread(int browser_id,
                       int64_t frame_id,
                       std::u16string name,
                       std::shared_ptr<ListData> arguments) {
  PostToUiThread([browser_id, frame_id, name, arguments] {
    CefRefPtr<CefProcessMessage> message =
        MakeReceivedProcessMessage(name, arguments);
    RendererMessageHook hook;
    {
      std::lock_guard<std::mutex> guard(g_hook_mutex);
      // The hook is copied under the lock, so it runs without the lock held and a concurrent
      // SetRendererMessageHookForTesting cannot change it mid-call.
      hook = g_hook;
    }
    if (hook)
      hook(browser_id, frame_id, message);
    else
      DeliverProcessMessageToBrowser(browser_id, frame_id, message);
  });
}

// The pipe's thread: whether a client's first frame is the hello of the
// renderer this browser started, with its token.
bool IsRendererHello(const std::string& token, const std::string& payload) {
  WireFrame frame;
  std::string error;
  // A frame that does not decode, is of another kind or carries another token is refused.
  return DecodeWireFrame(payload, &frame, &error) &&
         frame.kind == WireKind::kHello && frame.text == token;
}

// The pipe's thread, once the renderer has proven itself: process messages
// and the iframes that pages add are expected.
bool OnFrame(const std::string& payload) {
  WireFrame frame;
  std::string error;
  if (!DecodeWireFrame(payload, &frame, &error)) {
    LOG(ERROR) << "Renderer pipe: dropped a malformed frame (" << error << ")";
    // Every path returns true: a bad frame is logged and dropped rather than reported as a
    // failure.
    return true;
  }
  if (frame.kind == WireKind::kPageAddsFrame) {
    // The URL is moved into the posted task; the browser-side handler runs later, on the UI
    // thread.
    PostToUiThread([browser_id = frame.browser_id, frame_id = frame.frame_id,
                    url = std::move(frame.text)] {
      PageAddsFrame(browser_id, frame_id, url);
    });
    return true;
  }
  if (frame.kind == WireKind::kPageNavigatesInDocument) {
    PostToUiThread([browser_id = frame.browser_id, frame_id = frame.frame_id,
                    url = std::move(frame.text), replace = frame.flag] {
      PageNavigatesInDocument(browser_id, frame_id, url, replace);
    });
    return true;
  }
  // A process message with an empty name is dropped together with unknown kinds.
  if (frame.kind != WireKind::kProcessMessage || frame.name.empty()) {
    LOG(ERROR) << "Renderer pipe: dropped an unexpected frame of kind "
               << static_cast<int>(frame.kind);
    return true;
  }
  DeliverOnUiThread(frame.browser_id, frame.frame_id, std::move(frame.name),
                    std::move(frame.arguments));
  return true;
}

bool SendToRenderer(const WireFrame& frame, const char* what) {
  // Dropped, with a log line and false, when there is no link or channel, the renderer is known
  // not to have started, or the channel's send fails.
  if (!g_link || !g_link->channel || RendererDidNotStart(g_link->state.get()) ||
      !g_link->channel->Send(EncodeWireFrame(frame))) {
    LOG(WARNING) << "No renderer process to receive " << what << "; dropped";
    return false;
  }
  return true;
}

// A frame about frame |frame_id| of browser |browser_id|, with |text|.
WireFrame FrameOfPage(WireKind kind,
                      int browser_id,
                      int64_t frame_id,
                      const std::string& text) {
  WireFrame frame;
  frame.kind = kind;
  frame.browser_id = browser_id;
  frame.frame_id = frame_id;
  frame.text = text;
  return frame;
}

}  // namespace

void StopRendererLink() {
  // Does nothing without a link, so repeated calls are harmless.
  if (!g_link)
    return;
  if (g_link->channel)
    g_link->channel->Close();
  delete g_link;
  g_link = nullptr;
}

void StartRendererLink() {
  // Any earlier link is closed first; its state may live on in pending callbacks, which
  // CloseLinkWithoutRenderer then ignores because the state differs.
  StopRendererLink();
  auto link = std::make_unique<RendererLink>();
  const std::string token = MakeToken();
  std::shared_ptr<LinkState> state = link->state;
  // Only the process this browser starts knows the token: any other client
  // of the pipe is dropped, and the pipe waits for the renderer.
  link->channel = PipeChannel::CreateServer(
      RendererPipeName(GetCurrentProcessId()),
      [token, state](const std::string& first_frame) {
        // Runs on the pipe's thread for each client's first frame; returning false refuses that
        // client.
        if (!IsRendererHello(token, first_frame))
          return false;
        {
          std::lock_guard<std::mutex> guard(state->mutex);
          state->connected = true;
        }
        state->changed.notify_all();
        return true;
      });
  if (!link->channel) {
    // Without a pipe the link is still installed, with no channel, so later sends are dropped with
    // a log line; no renderer is launched in this case.
    g_link = link.release();
    return;
  }
  // The channel is started before the launch is requested, so the pipe is already serving when the
  // renderer first connects.
  link->channel->Start([](std::string payload) { return OnFrame(payload); },
                       [state] {
                         {
                           std::lock_guard<std::mutex> guard(state->mutex);
                           state->ended = true;
                         }
                         state->changed.notify_all();
                         LOG(WARNING)
                             << "The link to the renderer process has ended";
                       });

  // The token reaches the renderer on its command line; the test page script switch is passed on
  // only when this process has it.
  std::vector<std::pair<std::string, std::string>> switches = {
      {kRendererTokenSwitch, token}};
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  if (command_line && command_line->HasSwitch(kTestPageScriptSwitch)) {
    switches.emplace_back(
        kTestPageScriptSwitch,
        command_line->GetSwitchValue(kTestPageScriptSwitch).ToString());
  }
  // The renderer starts on the process launcher thread; until it has
  // linked up, what is sent to it waits in the channel, in order.
  const bool asked =
      LaunchSubprocess("renderer", switches, [state](DWORD renderer_pid) {
        {
          std::lock_guard<std::mutex> guard(state->mutex);
          state->launch_decided = true;
          state->renderer_pid = renderer_pid;
        }
        state->changed.notify_all();
        if (!renderer_pid)
          PostToUiThread([state] { CloseLinkWithoutRenderer(state); });
      });
  if (!asked) {
    // With no launch requested no renderer can ever connect, so the channel is closed and later
    // sends are dropped.
    link->channel->Close();
    link->channel.reset();
  }
  g_link = link.release();
}

void RendererBrowserCreated(int browser_id) {
  WireFrame frame;
  frame.kind = WireKind::kBrowserCreated;
  frame.browser_id = browser_id;
  // The result is not checked; a failed send is only logged.
  SendToRenderer(frame, "a new browser");
}

void RendererContextCreated(int browser_id,
                            int64_t frame_id,
                            const std::string& url) {
  SendToRenderer(
      FrameOfPage(WireKind::kContextCreated, browser_id, frame_id, url),
      "a page load");
}

void RendererSubFrameCommitted(int browser_id,
                               int64_t frame_id,
                               int64_t parent_frame_id,
                               const std::string& url,
                               const std::string& name) {
  WireFrame frame =
      FrameOfPage(WireKind::kSubFrameCommitted, browser_id, frame_id, url);
  // The parent's id and the frame's name travel in parent_frame_id and text2.
  frame.parent_frame_id = parent_frame_id;
  frame.text2 = name;
  SendToRenderer(frame, "a page load");
}

void RendererNavigatedInDocument(int browser_id,
                                 int64_t frame_id,
                                 const std::string& url) {
  SendToRenderer(
      FrameOfPage(WireKind::kNavigatedInDocument, browser_id, frame_id, url),
      "a same-document navigation");
}

void RendererExecuteJavaScript(int browser_id,
                               int64_t frame_id,
                               const std::string& code,
                               const std::string& script_url) {
  WireFrame frame =
      FrameOfPage(WireKind::kExecuteJavaScript, browser_id, frame_id, code);
  // The code travels in text and the script's URL in text2.
  frame.text2 = script_url;
  SendToRenderer(frame, "a script");
}

void RendererNavigationStateChanged(int browser_id,
                                    bool can_go_back,
                                    bool can_go_forward) {
  WireFrame frame;
  frame.kind = WireKind::kNavigationState;
  frame.browser_id = browser_id;
  // flag carries can-go-back and flag2 carries can-go-forward.
  frame.flag = can_go_back;
  frame.flag2 = can_go_forward;
  SendToRenderer(frame, "a navigation state");
}

void RendererBrowserDestroyed(int browser_id) {
  WireFrame frame;
  frame.kind = WireKind::kBrowserDestroyed;
  frame.browser_id = browser_id;
  SendToRenderer(frame, "the end of a browser");
}

bool SendProcessMessageToRenderer(int browser_id,
                                  int64_t frame_id,
                                  CefRefPtr<CefProcessMessage> message) {
  std::u16string name;
  std::shared_ptr<ListData> arguments;
  // TakeProcessMessage moves the name and arguments out of the message; when it fails, false is
  // returned without touching the link.
  if (!TakeProcessMessage(message, &name, &arguments)) {
    LOG(ERROR) << "An invalid process message cannot be sent; dropped";
    return false;
  }
  return SendProcessMessageToRenderer(browser_id, frame_id, name,
                                      std::move(arguments));
}

bool SendProcessMessageToRenderer(int browser_id,
                                  int64_t frame_id,
                                  const std::u16string& name,
                                  std::shared_ptr<ListData> arguments) {
  WireFrame frame;
  frame.kind = WireKind::kProcessMessage;
  frame.browser_id = browser_id;
  frame.frame_id = frame_id;
  frame.name = name;
  // Null arguments become an empty list, so every process-message frame carries a list.
  frame.arguments =
      arguments ? std::move(arguments) : std::make_shared<ListData>();
  return SendToRenderer(frame, "a process message");
}

void SetRendererMessageHookForTesting(RendererMessageHook hook) {
  std::lock_guard<std::mutex> guard(g_hook_mutex);
  g_hook = std::move(hook);
}

bool WaitForRendererConnectionForTesting(DWORD timeout_ms) {
  if (!g_link)
    return false;
  std::shared_ptr<LinkState> state = g_link->state;
  std::unique_lock<std::mutex> lock(state->mutex);
  // On timeout wait_for returns the predicate's value; the result then also needs connected
  // without ended, so a link that connected and then ended gives false.
  return state->changed.wait_for(
             lock, std::chrono::milliseconds(timeout_ms),
             [&] { return state->connected || state->ended; }) &&
         state->connected && !state->ended;
}

DWORD RendererProcessIdForTesting() {
  if (!g_link)
    return 0;
  std::shared_ptr<LinkState> state = g_link->state;
  std::unique_lock<std::mutex> lock(state->mutex);
  // If the launch is still undecided after 10 s, the pid is still 0, which reads the same as "not
  // started".
  state->changed.wait_for(lock, std::chrono::seconds(10),
                          [&] { return state->launch_decided; });
  return state->renderer_pid;
}

bool SendRawToRendererForTesting(const std::string& bytes) {
  // The bytes skip encoding, so the renderer's handling of malformed frames can be tested.
  return g_link && g_link->channel && g_link->channel->SendRawForTesting(bytes);
}

}  // namespace cef_internal
