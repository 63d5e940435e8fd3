// Rules of the client handlers that need no browser: the login code in a
// popup's address, the banner's text, the login popup's rectangle by DPI,
// and the main window's address.

#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/qelvcef/app_settings.h"
#include "app/qelvcef/browser_app.h"
#include "app/qelvcef/client_life_span.h"
#include "app/qelvcef/client_popups.h"
#include "win/scoped_handle.h"
#include "tests/support/process_util.h"

namespace {

// Checks four helpers with tables of cases and needs no browser: FindLoginCode on popup addresses,
// BannerText built from the global g_app_settings, LoginPopupRect from a ScreenDpi and a screen
// size, and ChooseMainWindowAddress against a temporary folder laid out like the executable's. The
// banner test rewrites g_app_settings for each row and resets it to defaults at the end, so later
// tests start from a fresh AppSettings. The address fixture builds resources\main in SetUp, adds
// empty page files with Put, and removes them in TearDown.
const std::string kCode32 = "0123456789abcdefABCDEF-_.~012345";

TEST(LoginCodeTest, ThirtyTwoCharactersAfterTheMarker) {
  // The cases depend on exactly 32 characters: substr(1) gives the 31-character case, and
  // appending "Z" gives 33.
  ASSERT_EQ(32u, kCode32.size());
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://l.test/cb?code=" + kCode32, kCode32},
      {"https://l.test/cb?x=1&code=" + kCode32, kCode32},
      // 33 and more: the first 32.
      {"https://l.test/cb?code=" + kCode32 + "Z&state=1", kCode32},
      // 31: nothing.
      {"https://l.test/cb?code=" + kCode32.substr(1), std::nullopt},
      // "&code=" wins, even after an earlier "?code=".
      {"https://l.test/cb?code=" + std::string(32, 'q') + "&code=" + kCode32,
       kCode32},
      {"https://l.test/cb?code=" + kCode32 + "&code=short", std::nullopt},
      {"https://l.test/cb?acode=" + kCode32, std::nullopt},
      {"https://l.test/cb#code=" + kCode32, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, code] : cases)
    EXPECT_EQ(code, FindLoginCode(url)) << url;
}

struct BannerCase {
  const char* start_url;
  bool remote_debugging;
  bool hide_start_url;
  const char* env;
  const char* text;  // empty: no banner
};

TEST(BannerTest, TextFromTheSettings) {
  const BannerCase cases[] = {
      {"https://localhost:8080/#h", false, false, "", ""},
      {"https://localhost:8080/#h", false, false, "qa", ""},
      {"https://localhost:8080/#h", true, false, "", "dev-mode"},
      {"https://localhost:8080/#h", true, false, "qa", "dev-mode | qa"},
      {"https://ui.test:9/app#h", false, false, "",
       "start-url=https://ui.test:9"},
      {"https://ui.test:9/app#h", false, false, "qa",
       "start-url=https://ui.test:9 | qa"},
      {"https://ui.test:9/app#h", true, false, "qa",
       "dev-mode | start-url=https://ui.test:9 | qa"},
      {"https://ui.test:9/app#h", true, true, "qa", ""},
      {"http://a", false, false, "", "start-url=http://a"},
      {"https://ui.test/'<b>", false, false, "'<i>",
       "start-url=https://ui.test | '<i>"},
  };
  for (const BannerCase& c : cases) {
    // Reset first, so a field set by one row, such as hide_start_url, cannot carry over into the
    // next.
    g_app_settings = AppSettings();
    g_app_settings.start_url = c.start_url;
    g_app_settings.remote_debugging = c.remote_debugging;
    g_app_settings.hide_start_url = c.hide_start_url;
    g_app_settings.env = c.env;
    EXPECT_EQ(c.text, BannerText()) << c.start_url << " " << c.env;
  }
  // Leave defaults behind, so no other test sees the last row's settings.
  g_app_settings = AppSettings();
}

struct PopupRectCase {
  int dpi;
  int screen_width;
  int screen_height;
  CefRect rect;
};

TEST(LoginPopupRectTest, ScaledWithTheDpiAndCentred) {
  // Expected values are a 1000x700 base scaled by dpi/96, truncated, then centred with truncation.
  // At 125 dpi: 1000*125/96 = 1302 and 700*125/96 = 911, x = (1920-1302)/2 = 309, y = (1080-911)/2
  // = 84. Negative origins are kept when the popup is larger than the screen.
  const PopupRectCase cases[] = {
      {96, 1920, 1080, CefRect(460, 190, 1000, 700)},
      {120, 1920, 1080, CefRect(335, 102, 1250, 875)},
      {125, 1920, 1080, CefRect(309, 84, 1302, 911)},
      {144, 1920, 1080, CefRect(210, 15, 1500, 1050)},
      {192, 1920, 1080, CefRect(-40, -160, 2000, 1400)},
      {120, 1366, 768, CefRect(58, -53, 1250, 875)},
  };
  for (const PopupRectCase& c : cases) {
    // Both axes get the same value, so each row tests a single scale factor.
    ScreenDpi dpi;
    dpi.dpi_x = c.dpi;
    dpi.dpi_y = c.dpi;
    EXPECT_EQ(c.rect, LoginPopupRect(dpi, c.screen_width, c.screen_height))
        << c.dpi << " dpi on " << c.screen_width << "x" << c.screen_height;
  }
}

// A folder that stands for the executable's, with or without page files.
class AddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qelv_test::TempFilePath(L"host");
    // Removes any file left at that path, so the directory can be created there.
    DeleteFileW(folder_.c_str());
    CreateDirectoryW(folder_.c_str(), nullptr);
    CreateDirectoryW((folder_ + L"\\resources").c_str(), nullptr);
    CreateDirectoryW((folder_ + L"\\resources\\main").c_str(), nullptr);
  }
  void TearDown() override {
    DeleteFileW((folder_ + L"\\resources\\main\\main.html").c_str());
    DeleteFileW((folder_ + L"\\resources\\main\\test.html").c_str());
    RemoveDirectoryW((folder_ + L"\\resources\\main").c_str());
    RemoveDirectoryW((folder_ + L"\\resources").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  void Put(const wchar_t* name) {
    // Only the file's existence matters; nothing is written to it.
    ScopedHandle file(CreateFileW(
        (folder_ + L"\\resources\\main\\" + name).c_str(), GENERIC_WRITE, 0,
        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  // The executable itself is never created; the pages are found relative to its folder.
  std::wstring exe() const { return folder_ + L"\\qelvcef.exe"; }
  // Matches the chooser's output: the folder is converted to UTF-8 and backslashes become '/', so
  // "C:\t\host" gives "C:/t/host/resources/main/test.html".
  std::string PagePath(const char* name) const {
    std::string path =
        CefString(folder_).ToString() + "/resources/main/" + name;
    for (char& c : path) {
      if (c == '\\')
        c = '/';
    }
    return path;
  }

  std::wstring folder_;
};

TEST_F(AddressTest, StartUrlUnlessTheLoadTestIsAsked) {
  Put(L"main.html");
  Put(L"test.html");
  const std::string start = "https://localhost:8080/#h";
  // A start URL wins unless the load test is asked for; an empty one falls back to main.html.
  EXPECT_EQ(start, ChooseMainWindowAddress(false, start, exe()));
  EXPECT_EQ(PagePath("test.html"), ChooseMainWindowAddress(true, start, exe()));
  EXPECT_EQ(PagePath("main.html"), ChooseMainWindowAddress(false, "", exe()));
}

TEST_F(AddressTest, TheDefaultWhenThePageFileIsMissing) {
  Put(L"main.html");
  // With test.html missing, the default is chosen, not the start URL.
  EXPECT_EQ(kDefaultMainWindowAddress,
            ChooseMainWindowAddress(true, "https://localhost:1/", exe()));
  // A bare file name or an empty path has no folder to look in.
  EXPECT_EQ(kDefaultMainWindowAddress,
            ChooseMainWindowAddress(false, "", L"qelvcef.exe"));
  EXPECT_EQ(kDefaultMainWindowAddress, ChooseMainWindowAddress(false, "", L""));
  EXPECT_NE(std::string("about:blank"), kDefaultMainWindowAddress);
}

}  // namespace
