// The links on their way to the system's handler: a few hand-overs under
// way and a few links waiting at most, the rest refused with a log line;
// nothing starts once the host is ending. The rules with hand-overs of the
// test's own, that it ends when it chooses; then the road of the pages'
// links, through the real hand-over process to the recorded handler.

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/function_task.h"
#include "include/cef_task.h"

#include "app/shared/client_manager.h"
#include "app/shared/external_url.h"
#include "win/scoped_handle.h"
#include "tests/browser_client/client_test_env.h"
#include "tests/support/url_handler.h"

namespace client_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

constexpr size_t kUnderWay = ExternalUrlHandOver::kMaxUnderWay;
constexpr size_t kAccepted = kUnderWay + ExternalUrlHandOver::kMaxWaiting;
constexpr char kTooMany[] = "): too many links wait to be handed over";
constexpr char kEnding[] = "): the host is ending";
constexpr char kTestFailure[] = "the test's own hand-over";
// A link reaches the recorder through two process starts (the hand-over
// process, then the handler), a few at once, each slow on a busy machine.
constexpr DWORD kLinkWaitMs = 15000;

std::string Link(size_t i) {
  return "https://example.test/" + std::to_string(i);
}

std::vector<std::string> Links(size_t first, size_t count) {
  std::vector<std::string> links;
  for (size_t i = first; i < first + count; ++i)
    links.push_back(Link(i));
  return links;
}

// What this process logs from here on.
class LogTail {
 public:
  LogTail() : start_(LogText().size()) {}

  // How many lines since then hold |text|.
  size_t Count(const std::string& text) const {
    const std::string log = LogText();
    size_t count = 0;
    for (size_t at = log.find(text, start_); at != std::string::npos;
         at = log.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  const size_t start_;
};

// Runs CEF's loop until the file thread has run what was posted to it
// before.
bool FileThreadDone() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  CefPostTask(TID_FILE_USER_BLOCKING,
              new cef_testing::FunctionTask([done] { *done = true; }));
  return RunUntil([&] { return done->load(); });
}

// Holds CEF's file thread while it lives: what is posted to it meanwhile
// waits, as a start queued for the file thread waits when the host begins
// to end.
class FileThreadHold {
 public:
  FileThreadHold()
      : release_(std::make_shared<ScopedHandle>(
            CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
    auto release = release_;
    auto held = held_;
    CefPostTask(TID_FILE_USER_BLOCKING,
                new cef_testing::FunctionTask([release, held] {
                  *held = true;
                  WaitForSingleObject(release->Get(), kLinkWaitMs);
                }));
    RunUntil([&] { return held_->load(); });
  }
  ~FileThreadHold() { SetEvent(release_->Get()); }
  FileThreadHold(const FileThreadHold&) = delete;
  FileThreadHold& operator=(const FileThreadHold&) = delete;

  bool held() const { return held_->load(); }

 private:
  const std::shared_ptr<ScopedHandle> release_;
  const std::shared_ptr<std::atomic<bool>> held_ =
      std::make_shared<std::atomic<bool>>(false);
};

// Hand-overs of the test's own: each records its link and is over, its
// link not opened, when the test ends it (all of them, at the latest, when
// this goes).
class TestHandOvers {
 public:
  TestHandOvers() = default;
  ~TestHandOvers() {
    for (size_t i = 0; i < Started().size(); ++i)
      End(i);
  }
  TestHandOvers(const TestHandOvers&) = delete;
  TestHandOvers& operator=(const TestHandOvers&) = delete;

  ExternalUrlHandOver::Starter Starter() {
    return [this](const std::string& url) -> ExternalUrlHandOver::Awaiter {
      auto end = std::make_shared<ScopedHandle>(
          CreateEventW(nullptr, TRUE, FALSE, nullptr));
      {
        std::lock_guard<std::mutex> guard(lock_);
        started_.push_back(url);
        ends_.push_back(end);
      }
      return [end] {
        WaitForSingleObject(end->Get(), INFINITE);
        return std::string(kTestFailure);
      };
    };
  }

  std::vector<std::string> Started() const {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
  }
  // Ends the hand-over started |i|-th.
  void End(size_t i) {
    std::lock_guard<std::mutex> guard(lock_);
    SetEvent(ends_.at(i)->Get());
  }
  bool WaitForStarted(size_t count) {
    return RunUntil([&] { return Started().size() >= count; });
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> started_;
  std::vector<std::shared_ptr<ScopedHandle>> ends_;
};

TEST(ExternalUrlHandOverTest, AFewAtATimeAFewWaitingTheRestRefused) {
  TestHandOvers hand_overs;
  ExternalUrlHandOver queue(hand_overs.Starter());
  const LogTail log;

  for (size_t i = 0; i < 20; ++i)
    queue.HandOver(Link(i));
  // Refused at once, each with its line.
  EXPECT_EQ(20 - kAccepted, log.Count(kTooMany));
  ASSERT_TRUE(hand_overs.WaitForStarted(kUnderWay));
  RunFor(200);
  EXPECT_THAT(hand_overs.Started(), ElementsAreArray(Links(0, kUnderWay)));

  // Each end makes room for the next link that waits, in order.
  for (size_t i = 0; i < kAccepted - kUnderWay; ++i) {
    hand_overs.End(i);
    ASSERT_TRUE(hand_overs.WaitForStarted(kUnderWay + i + 1)) << i;
  }
  RunFor(200);
  EXPECT_THAT(hand_overs.Started(), ElementsAreArray(Links(0, kAccepted)));
  EXPECT_EQ(20 - kAccepted, log.Count(kTooMany));
  // Each end that came is logged with its link's fate.
  EXPECT_EQ(kAccepted - kUnderWay, log.Count(kTestFailure));

  // With room again, a link goes.
  for (size_t i = kAccepted - kUnderWay; i < kAccepted; ++i)
    hand_overs.End(i);
  queue.HandOver(Link(100));
  ASSERT_TRUE(hand_overs.WaitForStarted(kAccepted + 1));
  EXPECT_EQ(Link(100), hand_overs.Started().back());
}

TEST(ExternalUrlHandOverTest, NothingStartsOnceTheHostIsEnding) {
  TestHandOvers hand_overs;
  ExternalUrlHandOver queue(hand_overs.Starter());
  const LogTail log;
  queue.HandOver(Link(0));
  ASSERT_TRUE(hand_overs.WaitForStarted(1));
  {
    // Starts queued for the file thread, and links waiting beyond them.
    FileThreadHold hold;
    ASSERT_TRUE(hold.held());
    for (size_t i = 1; i < kAccepted; ++i)
      queue.HandOver(Link(i));
    queue.Stop();
    // The links that waited, at once.
    EXPECT_EQ(kAccepted - kUnderWay, log.Count(kEnding));
    queue.HandOver(Link(100));
    EXPECT_EQ(kAccepted - kUnderWay + 1, log.Count(kEnding));
  }
  // The queued starts, when their turn comes: CEF runs them during
  // CefShutdown.
  ASSERT_TRUE(FileThreadDone());
  EXPECT_EQ(kAccepted, log.Count(kEnding));
  // The hand-over under way ends, unheard, and starts no other.
  hand_overs.End(0);
  RunFor(200);
  ASSERT_TRUE(FileThreadDone());
  EXPECT_THAT(hand_overs.Started(), ElementsAreArray({Link(0)}));
  EXPECT_EQ(0u, log.Count(kTestFailure));
}

// The pages' links through OpenExternalUrl and the real hand-over process.
class LinkHandOverTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(recorder_.ok());
  }

  qelv_test::ScopedUrlRecorder recorder_;
};

TEST_F(LinkHandOverTest, APageOpeningLinksInALoopGetsAFew) {
  const LogTail log;
  const ULONGLONG start = GetTickCount64();
  for (size_t i = 0; i < 200; ++i)
    OpenExternalUrl(Link(i));
  // The UI thread never waits for a hand-over (each refusal writes a line).
  EXPECT_LT(GetTickCount64() - start, 3000u);
  EXPECT_EQ(200 - kAccepted, log.Count(kTooMany));

  ASSERT_TRUE(recorder_.WaitForUrls(kAccepted, kLinkWaitMs));
  RunFor(500);
  // A few at once: in any order.
  EXPECT_THAT(recorder_.Urls(), UnorderedElementsAreArray(Links(0, kAccepted)));
}

// A browser list of the test's own, as on RunMain's stack, in place of the
// whole session's while it lives.
class TestManager {
 public:
  TestManager() : manager_(std::make_unique<ClientManager>()) {}
  ~TestManager() {
    manager_.reset();
    g_manager = saved_;
  }
  TestManager(const TestManager&) = delete;
  TestManager& operator=(const TestManager&) = delete;

  ClientManager* operator->() { return manager_.get(); }

 private:
  ClientManager* const saved_ = g_manager;
  std::unique_ptr<ClientManager> manager_;
};

TEST_F(LinkHandOverTest, LinksQueuedWhenTheHostBeginsToEndNeverOpen) {
  const LogTail log;
  {
    TestManager manager;
    FileThreadHold hold;
    ASSERT_TRUE(hold.held());
    for (size_t i = 0; i < kAccepted; ++i)
      OpenExternalUrl(Link(i));
    manager->BeginShutdown();
  }
  ASSERT_TRUE(FileThreadDone());
  EXPECT_EQ(kAccepted, log.Count(kEnding));
  // Nothing comes: two process starts' time.
  EXPECT_FALSE(recorder_.WaitForUrls(1, 2000));
}

}  // namespace
}  // namespace client_test
