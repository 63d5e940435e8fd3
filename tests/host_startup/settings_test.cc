// Reading the switches into the settings record. The page-hash request at
// the end goes to a port where nothing listens, so every successful read
// ends in that request's exception, after every field was stored.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "include/cef_command_line.h"

#include "anyrpc/anyrpc.h"
#include "app/qelvcef/app_settings.h"

namespace {

// Port 1 on loopback: nothing listens there, the connection is refused.
const std::string kLauncherValues =
    " --launcher-pid=7 --launcher-ipc=1 --socket-port=9 --web-port=443";

// The string starts with a program name because the first token of the command line stands for the
// program, not a switch.
CefRefPtr<CefCommandLine> CommandLine(const std::string& args) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString("qelvcef.exe " + args);
  return command_line;
}

// Parses `args` and returns the record as it stands afterwards. The
// page-hash request at the end finds no service: no text, so it throws.
AppSettings Parse(const std::string& args) {
  // The global is reset first so that a field left from an earlier case can't pass for one this
  // parse stored.
  g_app_settings = AppSettings();
  EXPECT_THROW(ParseSwitches(CommandLine(args)), anyrpc::AnyRpcException);
  return g_app_settings;
}

}  // namespace

// The cases show the forms accepted: leading whitespace and a sign are skipped, reading stops at
// the first non-digit so "12abc" gives 12, leading zeros drop away, and both ends of the 32-bit
// range come through.
TEST(ParseIntSwitchValueTest, ReadsLikeStol) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"  \t12", 12},
      {"+7", 7},
      {"-5", -5},
      {"12abc", 12},
      {"0012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an int
  // before the minus is applied.
  for (const auto& c : cases)
    EXPECT_EQ(c.value, ParseIntSwitchValue(c.text)) << c.text;
}

// The exact what() texts are required. ADD_FAILURE marks an input that returned instead of
// throwing. The first loop's inputs have no digit where the number must start.
TEST(ParseIntSwitchValueTest, ThrowsStolsExceptions) {
  for (const char* text : {"", "abc", "-", "+", " ", "x12"}) {
    try {
      ParseIntSwitchValue(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ("invalid stol argument", e.what());
    }
  }
  // Each value is one past an int bound or beyond any integer type, and every one must give the
  // same out_of_range text.
  for (const char* text :
       {"2147483648", "-2147483649", "99999999999999999999999"}) {
    try {
      ParseIntSwitchValue(text);
      ADD_FAILURE() << text;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ("stol argument out of range", e.what());
    }
  }
}

// Each args string leaves out a launcher value or gives one that is not positive, such as ipc 0 or
// socket-port -1, so ParseSwitches returns false.
TEST(ParseSwitchesTest, MissingLauncherValueReturnsFalseKeepingThePaths) {
  for (const char* args :
       {"", "--launcher-pid=1 --launcher-ipc=1 --socket-port=1",
        "--launcher-pid=1 --launcher-ipc=0 --socket-port=1 --web-port=1",
        "--launcher-pid=1 --launcher-ipc=1 --socket-port=-1 --web-port=1"}) {
    g_app_settings = AppSettings();
    EXPECT_FALSE(ParseSwitches(
        CommandLine(std::string(args) +
                    " --cache-path=C:\\cache --log-file=C:\\l.log "
                    "--start-url=http://x/ --width=900")))
        << args;
    EXPECT_EQ(L"C:\\cache", g_app_settings.cache_path);
    EXPECT_EQ(L"C:\\l.log", g_app_settings.log_file);
    // start_url and width keep their defaults although both were given, so these switches are not
    // stored when the launcher check fails, while the two paths are.
    EXPECT_EQ("", g_app_settings.start_url);
    EXPECT_EQ(1280, g_app_settings.width);
    // Stays 0 even where --launcher-pid=1 was passed, so launcher values are stored only when the
    // whole set passes.
    EXPECT_EQ(0, g_app_settings.launcher_pid);
  }
}

TEST(ParseSwitchesTest, FillsTheRecord) {
  AppSettings s = Parse(
      kLauncherValues +
      " --env=dev --drm=\xC3\xA9x --chromed --fixed-size=no --pip"
      " --pip-fullscreen --remote-debugging-port=9222 --left=12abc --top=-3"
      " --show=unknown --cache-path=C:\\c");
  EXPECT_EQ(7, s.launcher_pid);
  EXPECT_EQ(1, s.launcher_ipc);
  EXPECT_EQ(9, s.socket_port);
  EXPECT_EQ("https://localhost:443", s.start_url);
  EXPECT_EQ("dev", s.env);
  EXPECT_EQ(L"\u00e9x", s.drm);
  EXPECT_TRUE(s.chromed);
  EXPECT_TRUE(s.fixed_size);  // a flag's value is never read
  EXPECT_TRUE(s.pip);
  EXPECT_TRUE(s.pip_fullscreen);
  EXPECT_TRUE(s.remote_debugging);
  EXPECT_FALSE(s.irt);
  EXPECT_EQ(12, s.left);
  EXPECT_EQ(-3, s.top);
  EXPECT_EQ("unknown", s.show);
  EXPECT_EQ(L"C:\\c", s.cache_path);
  EXPECT_EQ(kProductVersion, s.product_version);
  // The token is 40 lowercase hex characters. Its content is random, as TwoStartsMakeTwoTokens
  // checks.
  ASSERT_EQ(40u, s.socket_token.size());
  EXPECT_EQ(std::string::npos,
            s.socket_token.find_first_not_of("0123456789abcdef"));
}

// hide-start-url needs start-url and pip-fullscreen needs pip. The first parse has neither, so
// both flags stay false.
TEST(ParseSwitchesTest, DependentFlagsNeedTheirSwitch) {
  AppSettings s = Parse(kLauncherValues + " --hide-start-url --pip-fullscreen");
  EXPECT_FALSE(s.hide_start_url);
  EXPECT_FALSE(s.pip_fullscreen);
  s = Parse(kLauncherValues + " --start-url=http://h/p --hide-start-url");
  EXPECT_EQ("http://h/p", s.start_url);
  EXPECT_TRUE(s.hide_start_url);
}

// Defaults are 1280x720 with minimums of 800x600, or 650x650 under --irt. Sizes below the minimum
// are raised: 600x600 with --irt becomes 650x650. A minimum below its floor is raised too, so
// min-height 599 becomes 600.
TEST(ParseSwitchesTest, SizesAreRaisedToTheirBounds) {
  const struct {
    const char* args;
    int width, height, min_width, min_height;
  } cases[] = {
      {"", 1280, 720, 800, 600},
      {" --width=700 --height=-5", 800, 600, 800, 600},
      {" --width=700 --irt", 700, 720, 650, 650},
      {" --width=600 --height=600 --irt", 650, 650, 650, 650},
      {" --min-width=1000 --min-height=599", 1280, 720, 1000, 600},
      {" --width=800 --height=600", 800, 600, 800, 600},
  };
  for (const auto& c : cases) {
    AppSettings s = Parse(kLauncherValues + c.args);
    EXPECT_EQ(c.width, s.width) << c.args;
    EXPECT_EQ(c.height, s.height) << c.args;
    EXPECT_EQ(c.min_width, s.min_width) << c.args;
    EXPECT_EQ(c.min_height, s.min_height) << c.args;
  }
}

// An empty --left= makes ParseIntSwitchValue throw, and the exception leaves ParseSwitches. A
// launcher pid beyond int range throws out_of_range the same way.
TEST(ParseSwitchesTest, BadIntegerLeavesAtThatSwitch) {
  g_app_settings = AppSettings();
  EXPECT_THROW(
      ParseSwitches(CommandLine(kLauncherValues + " --env=e --left= --top=4")),
      std::invalid_argument);
  EXPECT_EQ("e", g_app_settings.env);  // read before "left"
  EXPECT_EQ(0, g_app_settings.top);    // never reached
  EXPECT_THROW(
      ParseSwitches(CommandLine("--launcher-pid=99999999999 --launcher-ipc=1 "
                                "--socket-port=1 --web-port=1")),
      std::out_of_range);
}

// Each parse makes a new token, so two parses of the same switches give different ones.
TEST(ParseSwitchesTest, TwoStartsMakeTwoTokens) {
  const std::string first = Parse(kLauncherValues).socket_token;
  EXPECT_NE(first, Parse(kLauncherValues).socket_token);
}
