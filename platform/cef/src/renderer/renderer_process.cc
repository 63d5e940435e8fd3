// The renderer role: one renderer process per CefInitialize, linked to the
// browser process by a named pipe whose name comes from the browser
// process's id. The renderer's main thread runs a message loop; the pipe's
// thread posts every frame from the browser to it.

#include "src/renderer/renderer_process.h"

#include <memory>
#include <thread>

#include "win/scoped_handle.h"
#include "include/base/cef_logging.h"
#include "include/cef_command_line.h"
#include "src/browser/renderer_link.h"
#include "src/common/message_loop.h"
#include "src/common/pipe_channel.h"
#include "src/common/renderer_switches.h"
#include "src/common/renderer_wire.h"
#include "src/common/subprocess.h"
#include "src/renderer/renderer.h"
#include "src/testing/test_page_script.h"

namespace cef_internal {
namespace {

// How long a new renderer waits for the browser's pipe: longer, several
// times over, than a client that is not the renderer may hold it.
constexpr DWORD kConnectTimeoutMs = 30000;

// Quits `loop` when the browser process ends or shuts down, or when told
// to stop.
class BrowserEndWatcher {
 public:
  explicit BrowserEndWatcher(MessageLoop* loop)
      : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, loop] {
      HANDLE handles[3] = {stop_.Get(), BrowserProcessHandle(),
                           BrowserShutdownEvent()};
      DWORD count = handles[2] ? 3 : 2;
      DWORD which = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
      if (which != WAIT_OBJECT_0)
        loop->Quit();
    });
  }
  ~BrowserEndWatcher() {
    SetEvent(stop_.Get());
    thread_.join();
  }
  BrowserEndWatcher(const BrowserEndWatcher&) = delete;
  BrowserEndWatcher& operator=(const BrowserEndWatcher&) = delete;

 private:
  ScopedHandle stop_;
  std::thread thread_;
};

// A frame of the renderer about the page in |browser_id|'s frame |frame_id|.
WireFrame FrameOfPage(WireKind kind, int browser_id, int64_t frame_id) {
  WireFrame frame;
  frame.kind = kind;
  frame.browser_id = browser_id;
  frame.frame_id = frame_id;
  return frame;
}

// Sends |frame| to the browser process; |what| names it in the log when no
// link takes it.
void SendToBrowser(PipeChannel* channel,
                   const WireFrame& frame,
                   const char* what) {
  if (!channel || !channel->Send(EncodeWireFrame(frame)))
    LOG(WARNING) << "No link to the browser process; " << what << " dropped";
}

}  // namespace

void StartRendererProcess() {
  StartRendererLink();
}

void StopRendererProcess() {
  StopRendererLink();
}

int RunRendererProcess(const CefMainArgs& args, CefRefPtr<CefApp> app) {
  HANDLE browser_process = BrowserProcessHandle();
  if (!browser_process) {
    LOG(WARNING) << "This renderer was not started by a browser process; it "
                    "ends";
    return 1;
  }
  CefRefPtr<CefCommandLine> command_line =
      CefCommandLine::GetGlobalCommandLine();
  const std::string token =
      command_line->GetSwitchValue(kRendererTokenSwitch).ToString();

  MessageLoop loop;
  RegisterThread(TID_RENDERER, &loop);
  std::unique_ptr<PipeChannel> channel;
  int exit_code = 0;
  {
    Renderer renderer(app, [&channel](int browser_id, int64_t frame_id,
                                      const std::u16string& name,
                                      std::shared_ptr<ListData> arguments) {
      WireFrame frame = FrameOfPage(WireKind::kProcessMessage, browser_id,
                                    frame_id);
      frame.name = name;
      frame.arguments = std::move(arguments);
      SendToBrowser(channel.get(), frame, "process message");
    });
    renderer.set_frame_request_sink(
        [&channel](int browser_id, int64_t frame_id, const std::string& url) {
          WireFrame frame =
              FrameOfPage(WireKind::kPageAddsFrame, browser_id, frame_id);
          frame.text = url;
          SendToBrowser(channel.get(), frame, "iframe");
        });
    renderer.set_same_document_sink([&channel](int browser_id, int64_t frame_id,
                                               const std::string& url,
                                               bool replace) {
      WireFrame frame = FrameOfPage(WireKind::kPageNavigatesInDocument,
                                    browser_id, frame_id);
      frame.text = url;
      frame.flag = replace;
      SendToBrowser(channel.get(), frame, "pushed address");
    });
    std::unique_ptr<TestPageScript> page_script;
    if (command_line->HasSwitch(kTestPageScriptSwitch)) {
      page_script = TestPageScript::Load(
          command_line->GetSwitchValue(kTestPageScriptSwitch).ToString());
      if (page_script)
        renderer.AddObserver(page_script.get());
    }

    renderer.WebKitInitialized();

    bool gave_up = false;
    channel = PipeChannel::Connect(
        RendererPipeName(GetProcessId(browser_process)), kConnectTimeoutMs,
        {browser_process, BrowserShutdownEvent()}, &gave_up);
    // When the browser ended or shut down before the renderer could link
    // up, there is nothing left to do.
    if (channel) {
      channel->Start(
          [&loop, &renderer](std::string payload) {
            auto frame = std::make_shared<WireFrame>();
            std::string error;
            if (!DecodeWireFrame(payload, frame.get(), &error)) {
              LOG(ERROR) << "Renderer pipe: dropped a malformed frame ("
                         << error << ")";
              return true;
            }
            loop.PostTask(
                [&renderer, frame] { renderer.HandleWireFrame(*frame); });
            return true;
          },
          [&loop] { loop.Quit(); });
      WireFrame hello;
      hello.kind = WireKind::kHello;
      hello.text = token;
      channel->Send(EncodeWireFrame(hello));
    } else if (!gave_up) {
      exit_code = 1;
    }

    if (!gave_up) {
      BrowserEndWatcher watcher(&loop);
      loop.Run();
    }
    if (channel)
      channel->Close();
    if (page_script)
      renderer.RemoveObserver(page_script.get());
  }
  RegisterThread(TID_RENDERER, nullptr);
  return exit_code;
}

}  // namespace cef_internal
