// CefCommandLine follows Chromium's Windows rules, and splits text exactly as
// CommandLineToArgvW does.

#include <windows.h>

#include <shellapi.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cef_testing/startup_controls.h"
#include "include/cef_command_line.h"

namespace {

// Gives the reference split from the Windows API. LocalFree releases the block that
// CommandLineToArgvW allocates, and the loop reads nothing when the call gave null.
std::vector<std::wstring> SystemSplit(const std::wstring& text) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(text.c_str(), &count);
  std::vector<std::wstring> result;
  for (int i = 0; argv && i < count; ++i)
    result.push_back(argv[i]);
  LocalFree(argv);
  return result;
}

// Converts to UTF-8 for failure messages.
std::string Printable(const std::wstring& text) {
  return CefString(text).ToString();
}

CefRefPtr<CefCommandLine> Parse(const std::wstring& text) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(text);
  return command_line;
}

// Copies the switches into a std::map of wide strings, so tests compare whole switch sets against
// wide literals regardless of insertion order.
std::map<std::wstring, std::wstring> Switches(
    CefRefPtr<CefCommandLine> command_line) {
  CefCommandLine::SwitchMap switches;
  command_line->GetSwitches(switches);
  std::map<std::wstring, std::wstring> result;
  for (const auto& entry : switches)
    result[entry.first.ToWString()] = entry.second.ToWString();
  return result;
}

// Unlike switches, arguments keep their order.
std::vector<std::wstring> Arguments(CefRefPtr<CefCommandLine> command_line) {
  CefCommandLine::ArgumentList arguments;
  command_line->GetArguments(arguments);
  std::vector<std::wstring> result;
  for (const auto& arg : arguments)
    result.push_back(arg.ToWString());
  return result;
}

}  // namespace

TEST(CommandLineSplitTest, MatchesCommandLineToArgvW) {
  // The cases cover the backslash rules. Backslashes count only before a quote: 2n of them give n
  // backslashes and the quote still opens or closes, while 2n+1 give n and a literal quote. For
  // example, a \\"b c" yields a and \b c. The last case checks the program name, where backslashes
  // are always literal.
  const wchar_t* cases[] = {
      L"a",
      L"a b c",
      L"a \"b c\" d",
      L"\"C:\\Program Files\\x.exe\" --flag",
      L"\"a b\"c d",
      L"a \\\"b",
      L"a \\\\\"b c\"",
      L"a \\\\\\\"b",
      L"a b\\\\",
      L"a \"b\\\\\" c",
      L"a \"\"",
      L"a \"\" b",
      L"a \"",
      L"a \"\"\"b\"\"\"",
      L"a \"\"\"\"",
      L"a \"\"\" b",
      L"a \"b\"\"c\" d",
      L" a b",
      L"a\tb\t\"c\td\"",
      L"a b   ",
      L"a \"b \\\\\\\"c\\\" d\"",
      L"C:\\dir\\x.exe C:\\dir\\ \"C:\\dir\\\\\"",
  };
  // Whole vectors are compared, so a split must match both in count and in every element.
  for (const wchar_t* text : cases) {
    EXPECT_EQ(SystemSplit(text), cef_testing::SplitCommandLine(text))
        << Printable(text);
  }
}

TEST(CommandLineSplitTest, MatchesCommandLineToArgvWOnRandomText) {
  // Texts built from the characters that matter to the rules.
  const wchar_t alphabet[] = {L'a', L'b', L' ', L'\t', L'"', L'\\'};
  // A fixed seed gives the same 3000 texts on every run, so any failure reproduces.
  std::mt19937 random(4844);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> length(1, 14);
  int mismatches = 0;
  // The loop stops after five mismatches so that one fault does not flood the output.
  for (int i = 0; i < 3000 && mismatches < 5; ++i) {
    std::wstring text;
    for (int n = length(random); n > 0; --n)
      text += alphabet[pick(random)];
    const auto expected = SystemSplit(text);
    const auto actual = cef_testing::SplitCommandLine(text);
    if (expected != actual) {
      ++mismatches;
      ADD_FAILURE() << "text [" << Printable(text) << "]";
    }
  }
}

// One text and the program, switches and arguments it must parse into.
struct RuleCase {
  const wchar_t* text;
  const wchar_t* program;
  std::map<std::wstring, std::wstring> switches;
  std::vector<std::wstring> arguments;
};

TEST(CommandLineTest, FollowsChromiumRules) {
  const RuleCase cases[] = {
      {L"prog.exe", L"prog.exe", {}, {}},
      {L"\"C:\\Program Files\\q.exe\" --type=renderer",
       L"C:\\Program Files\\q.exe",
       {{L"type", L"renderer"}},
       {}},
      // Three prefixes; names lower-cased, values kept as given.
      {L"p --Type=GPU-Process -Lang=en-US /Flag",
       L"p",
       {{L"type", L"GPU-Process"}, {L"lang", L"en-US"}, {L"flag", L""}},
       {}},
      // A later switch wins.
      {L"p --a=1 --A=2 -a=3", L"p", {{L"a", L"3"}}, {}},
      // "--" ends the switches; what follows is arguments.
      {L"p --a -- --c=y -d /e", L"p", {{L"a", L""}}, {L"--c=y", L"-d", L"/e"}},
      {L"p -- -- x", L"p", {}, {L"--", L"x"}},
      // A prefix alone is an argument.
      {L"p - / file.txt", L"p", {}, {L"-", L"/", L"file.txt"}},
      // Switches may follow arguments.
      {L"p one --late=1 two", L"p", {{L"late", L"1"}}, {L"one", L"two"}},
      // Quoting, empty values, "=" inside values.
      {L"p --url=\"https://h/?a=b c\" --empty= --x==y",
       L"p",
       {{L"url", L"https://h/?a=b c"}, {L"empty", L""}, {L"x", L"=y"}},
       {}},
      {L"p --path=\"C:\\dir with space\\\\\" next",
       L"p",
       {{L"path", L"C:\\dir with space\\"}},
       {L"next"}},
      {L"p \"--two words=v w\" --a=\"x\"y",
       L"p",
       {{L"two words", L"v w"}, {L"a", L"xy"}},
       {}},
      {L"p ---x=1", L"p", {{L"-x", L"1"}}, {}},
      // Only ASCII letters are lower-cased.
      {L"p --\u00C4B=1", L"p", {{L"\u00C4b", L"1"}}, {}},
      // White space around the text and inside quoted arguments is trimmed.
      {L"  p   \"  padded  \"  ", L"p", {}, {L"padded"}},
      {L"", L"", {}, {}},
  };
  // Each case checks the parse four ways: the program, the full switch and argument sets, the Has
  // flags, and lookup of each switch by name.
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    CefRefPtr<CefCommandLine> command_line = Parse(c.text);
    EXPECT_EQ(c.program, command_line->GetProgram().ToWString());
    EXPECT_EQ(c.switches, Switches(command_line));
    EXPECT_EQ(c.arguments, Arguments(command_line));
    EXPECT_EQ(!c.switches.empty(), command_line->HasSwitches());
    EXPECT_EQ(!c.arguments.empty(), command_line->HasArguments());
    for (const auto& entry : c.switches) {
      EXPECT_TRUE(command_line->HasSwitch(entry.first));
      EXPECT_EQ(entry.second,
                command_line->GetSwitchValue(entry.first).ToWString());
    }
  }
}

TEST(CommandLineTest, LooksUpSwitchesWithoutRegardToCase) {
  // The switch is stored under the lower-cased name launcher-pid. Lookups in any case find it, but
  // a prefix of the name does not, and a missing switch gives an empty value.
  CefRefPtr<CefCommandLine> command_line = Parse(L"p --Launcher-PID=42");
  EXPECT_TRUE(command_line->HasSwitch("launcher-pid"));
  EXPECT_TRUE(command_line->HasSwitch("LAUNCHER-PID"));
  EXPECT_EQ("42", command_line->GetSwitchValue("Launcher-Pid").ToString());
  EXPECT_FALSE(command_line->HasSwitch("launcher"));
  EXPECT_TRUE(command_line->GetSwitchValue("absent").empty());
}

TEST(CommandLineTest, StringReadsBackTheSame) {
  CefRefPtr<CefCommandLine> original = CefCommandLine::CreateCommandLine();
  original->SetProgram("C:\\Program Files\\q.exe");
  // Each value puts quotes, trailing backslashes or a tab where the splitting rules treat them
  // specially. GetCommandLineString must quote and escape them so that the parse gives them back
  // unchanged.
  const std::wstring values[] = {
      L"with space", L"quote\"inside", L"trail\\",  L"trail\\\\",
      L"\"",         L"\\\"",          L"a\\\\\"b", L"tab\there"};
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
    original->AppendSwitchWithValue("v" + std::to_string(i), values[i]);
  original->AppendSwitch("bare");
  // These arguments include some that look like switches or like the "--" terminator, and they
  // must still come back as arguments.
  const std::wstring arguments[] = {L"plain", L"",   L"-looks-like-switch",
                                    L"--",    L"/x", L"two words\\"};
  for (const auto& arg : arguments)
    original->AppendArgument(arg);

  // The string form is parsed again and must give the same program, switches and arguments.
  const std::wstring text = original->GetCommandLineString().ToWString();
  CefRefPtr<CefCommandLine> copy = Parse(text);
  SCOPED_TRACE(Printable(text));
  EXPECT_EQ(original->GetProgram(), copy->GetProgram());
  EXPECT_EQ(Switches(original), Switches(copy));
  EXPECT_EQ(Arguments(original), Arguments(copy));
  EXPECT_EQ(values[1], copy->GetSwitchValue("v1").ToWString());
}

TEST(CommandLineTest, AppendedSwitchesGoBeforeArguments) {
  CefRefPtr<CefCommandLine> command_line = Parse(L"p --a=1 file");
  // Worked order: the appended switch, its name lower-cased to type, goes after --a=1 but ahead of
  // the existing argument file. The new argument goes last.
  command_line->AppendSwitchWithValue("Type", "gpu-process");
  command_line->AppendArgument("second");
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  ASSERT_EQ(5u, argv.size());
  EXPECT_EQ("p", argv[0].ToString());
  EXPECT_EQ("--a=1", argv[1].ToString());
  EXPECT_EQ("--type=gpu-process", argv[2].ToString());
  EXPECT_EQ("file", argv[3].ToString());
  EXPECT_EQ("second", argv[4].ToString());
  EXPECT_EQ("p --a=1 --type=gpu-process file second",
            command_line->GetCommandLineString().ToString());
}

TEST(CommandLineTest, CopyIsIndependentAndResetKeepsProgram) {
  CefRefPtr<CefCommandLine> command_line = Parse(L"p --a=1 x");
  // Copy gives a separate command line, so the switch added to it does not reach the original.
  CefRefPtr<CefCommandLine> copy = command_line->Copy();
  copy->AppendSwitch("b");
  EXPECT_FALSE(command_line->HasSwitch("b"));
  EXPECT_TRUE(copy->HasSwitch("a"));
  EXPECT_TRUE(copy->IsValid());
  EXPECT_FALSE(copy->IsReadOnly());
  // Reset drops the switches and arguments but keeps the program p.
  copy->Reset();
  EXPECT_EQ("p", copy->GetProgram().ToString());
  EXPECT_FALSE(copy->HasSwitches());
  EXPECT_FALSE(copy->HasArguments());
}

TEST(CommandLineTest, InitFromArgvTakesArgumentsAsGiven) {
  const char* argv[] = {"p", "--Name=Va lue", "arg one"};
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  // Each argv element is taken whole, spaces and all, so nothing is split; only the switch name is
  // lower-cased.
  command_line->InitFromArgv(3, argv);
  EXPECT_EQ("Va lue", command_line->GetSwitchValue("name").ToString());
  EXPECT_THAT(Arguments(command_line),
              testing::ElementsAre(std::wstring(L"arg one")));
}

TEST(CommandLineTest, GlobalCommandLineIsTheProcessOneAndReadOnly) {
  // The process command line is read-only, so AppendSwitch has no effect. Its program matches the
  // first element of the system's own split.
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  ASSERT_TRUE(global);
  EXPECT_TRUE(global->IsReadOnly());
  EXPECT_EQ(SystemSplit(GetCommandLineW())[0],
            global->GetProgram().ToWString());
  global->AppendSwitch("must-not-stick");
  EXPECT_FALSE(global->HasSwitch("must-not-stick"));
  // The test process is expected to run without a type switch.
  EXPECT_FALSE(CefCommandLine::GetGlobalCommandLine()->HasSwitch("type"));
}
