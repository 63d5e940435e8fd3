/*
 * Implements CefCommandLine over a vector of wide strings in Chromium's layout: the program first,
 * then the switches, then the plain arguments. begin_args_ marks where the arguments start, and a
 * map from lower-cased name to value mirrors the switches. InitFromString trims the text and
 * splits it with SplitCommandLine, then InitFromArgs sorts each piece into a switch or an
 * argument. GetCommandLineString joins everything back, quoting with QuoteArgument. Every method
 * takes the instance mutex, and every mutating one first checks the read-only flag. The
 * process-wide instance is built lazily from GetCommandLineW and stays read-only except inside
 * WithWritableGlobalCommandLine.
 */
#include "include/cef_command_line.h"

#include <windows.h>

#include <functional>
#include <mutex>

#include "src/common/command_line.h"

namespace {

const wchar_t kSwitchTerminator[] = L"--";
const wchar_t kSwitchValueSeparator = L'=';

// Chromium trims the whole text and each argument of Unicode white space.
bool IsUnicodeWhitespace(wchar_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// An all-space string gives an empty result, because begin reaches end before the second loop
// runs.
std::wstring Trim(const std::wstring& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsUnicodeWhitespace(s[begin]))
    ++begin;
  while (end > begin && IsUnicodeWhitespace(s[end - 1]))
    --end;
  return s.substr(begin, end - begin);
}

// Only A to Z are folded, so switch names match case-insensitively just for ASCII letters.
std::wstring ToLowerAscii(std::wstring s) {
  for (auto& c : s) {
    if (c >= L'A' && c <= L'Z')
      c = c - L'A' + L'a';
  }
  return s;
}

// Length of the switch prefix ("--", "-" or "/") that `arg` starts with.
size_t SwitchPrefixLength(const std::wstring& arg) {
  // "--" is tested first, so "--x" gets a two-character prefix rather than "-" followed by the
  // name "-x".
  if (arg.compare(0, 2, L"--") == 0)
    return 2;
  if (!arg.empty() && (arg[0] == L'-' || arg[0] == L'/'))
    return 1;
  return 0;
}

// Splits a switch argument into its prefixed name and its value. A prefix
// alone is no switch.
bool IsSwitch(const std::wstring& arg,
              std::wstring* switch_string,
              std::wstring* value) {
  switch_string->clear();
  value->clear();
  const size_t prefix = SwitchPrefixLength(arg);
  if (prefix == 0 || prefix == arg.size())
    return false;
  // Only the first "=" splits, so "--a=b=c" gives "--a" and "b=c". With no "=", substr(0, npos)
  // keeps the whole argument and the value stays empty.
  const size_t equals = arg.find(kSwitchValueSeparator);
  *switch_string = arg.substr(0, equals);
  if (equals != std::wstring::npos)
    *value = arg.substr(equals + 1);
  return true;
}

// Program, then switches, then arguments (Chromium's layout): switches
// appended later go before the arguments.
class CefCommandLineImpl : public CefCommandLine {
 public:
  explicit CefCommandLineImpl(bool read_only) : read_only_(read_only) {
    // argv_[0] is the program slot and always exists, so GetProgram and GetCommandLineString can
    // read it directly; Reset and InitFromArgs keep this size-one minimum.
    argv_.emplace_back();
  }

  void SetReadOnly(bool read_only) {
    std::lock_guard<std::mutex> guard(lock_);
    read_only_ = read_only;
  }

  // CefCommandLine methods:
  bool IsValid() override { return true; }
  bool IsReadOnly() override {
    std::lock_guard<std::mutex> guard(lock_);
    return read_only_;
  }
  CefRefPtr<CefCommandLine> Copy() override {
    // The copy is writable whatever this instance's flag is; only the source needs the lock, since
    // the copy is not yet shared.
    CefRefPtr<CefCommandLineImpl> copy = new CefCommandLineImpl(false);
    std::lock_guard<std::mutex> guard(lock_);
    copy->argv_ = argv_;
    copy->begin_args_ = begin_args_;
    copy->switches_ = switches_;
    return copy;
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::wstring> args;
    // A null argv yields no arguments and a null entry becomes an empty string; the conversion
    // runs before the lock is taken.
    for (int i = 0; i < argc && argv; ++i)
      args.push_back(CefString(argv[i] ? argv[i] : "").ToWString());
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    InitFromArgs(args);
  }
  void InitFromString(const CefString& command_line) override {
    const std::wstring text = Trim(command_line.ToWString());
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    // An empty or all-white-space text leaves the previous contents in place, unlike Reset.
    if (text.empty())
      return;
    InitFromArgs(cef_internal::SplitCommandLine(text));
  }
  void Reset() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    argv_.resize(1);
    begin_args_ = 1;
    switches_.clear();
  }
  void GetArgv(std::vector<CefString>& argv) override {
    std::lock_guard<std::mutex> guard(lock_);
    argv.clear();
    for (const auto& arg : argv_)
      argv.push_back(CefString(arg));
  }
  CefString GetCommandLineString() override {
    std::lock_guard<std::mutex> guard(lock_);
    // The program is split without escapes: quotes around it suffice.
    std::wstring out = argv_[0];
    // An empty program is written as a pair of quotes, so a reader still finds a first argument.
    if (out.empty() || out.find_first_of(L" \t") != std::wstring::npos)
      out = L"\"" + out + L"\"";
    // Switches as Chromium writes them ("--name=value", the value quoted
    // when needed). A "--" goes before the first argument that would read
    // back as a switch; it then stands for the first "--" among the
    // arguments, which GetArguments leaves out anyway.
    bool parse_switches = true;
    // Set once a "--" has been inserted before an argument; the first real "--" after that is then
    // dropped, because the inserted one already stands for it.
    bool skip_terminator = false;
    for (size_t i = 1; i < argv_.size(); ++i) {
      const std::wstring& arg = argv_[i];
      std::wstring name;
      std::wstring value;
      // Example: argv_ [prog, "-x", "--", "y"] with "-x" appended as an argument becomes "prog --
      // -x y". Read back, that gives the arguments "-x" and "y", just as ArgumentsLocked reports
      // them now.
      if (arg == kSwitchTerminator && (parse_switches || skip_terminator)) {
        if (parse_switches)
          out += L' ' + arg;
        parse_switches = false;
        skip_terminator = false;
        continue;
      }
      out += L' ';
      const bool is_switch = parse_switches && IsSwitch(arg, &name, &value);
      if (is_switch && i < begin_args_) {
        // A name holding a space, tab or quote is quoted whole together with its value, since
        // quoting only the value would let the name split.
        if (name.find_first_of(L" \t\"") != std::wstring::npos) {
          out += cef_internal::QuoteArgument(arg);
        } else {
          out += name;
          if (!value.empty())
            out += kSwitchValueSeparator + cef_internal::QuoteArgument(value);
        }
        continue;
      }
      // An argument that parses as a switch, such as "-x" added by AppendArgument, would read back
      // as a switch without a "--" before it.
      if (is_switch) {
        out += std::wstring(kSwitchTerminator) + L' ';
        parse_switches = false;
        skip_terminator = true;
      }
      out += cef_internal::QuoteArgument(arg);
    }
    return CefString(out);
  }
  CefString GetProgram() override {
    std::lock_guard<std::mutex> guard(lock_);
    return CefString(argv_[0]);
  }
  void SetProgram(const CefString& program) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    argv_[0] = Trim(program.ToWString());
  }
  bool HasSwitches() override {
    std::lock_guard<std::mutex> guard(lock_);
    return !switches_.empty();
  }
  bool HasSwitch(const CefString& name) override {
    // switches_ keys are lower-cased and stored without their prefix, so "Foo" finds a switch
    // given as "--FOO".
    const std::wstring key = ToLowerAscii(name.ToWString());
    std::lock_guard<std::mutex> guard(lock_);
    return switches_.count(key) != 0;
  }
  CefString GetSwitchValue(const CefString& name) override {
    const std::wstring key = ToLowerAscii(name.ToWString());
    std::lock_guard<std::mutex> guard(lock_);
    auto it = switches_.find(key);
    // A missing switch and a switch with no value both return an empty string; HasSwitch tells the
    // two apart.
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    std::lock_guard<std::mutex> guard(lock_);
    switches.clear();
    for (const auto& entry : switches_)
      switches[CefString(entry.first)] = CefString(entry.second);
  }
  void AppendSwitch(const CefString& name) override {
    AppendSwitchWithValue(name, CefString());
  }
  void AppendSwitchWithValue(const CefString& name,
                             const CefString& value) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    AppendSwitchLocked(name.ToWString(), value.ToWString());
  }
  bool HasArguments() override {
    std::lock_guard<std::mutex> guard(lock_);
    return !ArgumentsLocked().empty();
  }
  void GetArguments(ArgumentList& arguments) override {
    std::lock_guard<std::mutex> guard(lock_);
    arguments.clear();
    for (const auto& arg : ArgumentsLocked())
      arguments.push_back(CefString(arg));
  }
  void AppendArgument(const CefString& argument) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    // The argument goes after begin_args_, so it is never counted as a switch, even when it starts
    // with "-".
    argv_.push_back(argument.ToWString());
  }
  void PrependWrapper(const CefString& wrapper) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!CheckWritable())
      return;
    std::vector<std::wstring> words;
    // Chromium splits the wrapper at spaces only.
    std::wstring text = wrapper.ToWString();
    size_t pos = 0;
    // Using <= takes the text after the last space, and runs of spaces give no empty words: "gdb
    // --args" yields "gdb" and "--args".
    while (pos <= text.size()) {
      size_t space = text.find(L' ', pos);
      if (space == std::wstring::npos)
        space = text.size();
      if (space > pos)
        words.push_back(text.substr(pos, space - pos));
      pos = space + 1;
    }
    if (words.empty())
      return;
    argv_.insert(argv_.begin(), words.begin(), words.end());
    // The wrapper words land before the program, so argv_[0] becomes the wrapper's first word.
    // begin_args_ grows by the word count so the switches keep their place before the arguments.
    begin_args_ += words.size();
  }

 private:
  bool CheckWritable() {
    // Each refused write is logged, and the caller returns without changing anything.
    if (read_only_)
      LOG(ERROR) << "The command line is read-only";
    return !read_only_;
  }

  void InitFromArgs(const std::vector<std::wstring>& args) {
    // Everything is cleared first, so an empty args leaves just an empty program.
    argv_.assign(1, std::wstring());
    begin_args_ = 1;
    switches_.clear();
    if (args.empty())
      return;
    argv_[0] = Trim(args[0]);
    bool parse_switches = true;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::wstring arg = Trim(args[i]);
      std::wstring name;
      std::wstring value;
      // Once a "--" is seen, parsing stays off: that "--" and every later argument, dashed or not,
      // go to argv_ as arguments.
      parse_switches = parse_switches && arg != kSwitchTerminator;
      if (parse_switches && IsSwitch(arg, &name, &value))
        AppendSwitchLocked(name, value);
      else
        argv_.push_back(arg);
    }
  }

  // `switch_string` may carry its prefix; the name is kept lower-cased, and
  // a later value replaces an earlier one.
  void AppendSwitchLocked(const std::wstring& switch_string,
                          const std::wstring& value) {
    std::wstring combined = ToLowerAscii(switch_string);
    const size_t prefix = SwitchPrefixLength(combined);
    // On a duplicate, the map keeps the last value while argv_ gets both entries. "--Foo=1" then
    // "foo=2" leave foo mapped to "2", with "--foo=1" and "--foo=2" in argv_.
    switches_[combined.substr(prefix)] = value;
    if (prefix == 0)
      combined.insert(0, L"--");
    if (!value.empty())
      combined += kSwitchValueSeparator + value;
    // Inserting at begin_args_ puts each new switch after the earlier switches and before all
    // arguments.
    argv_.insert(argv_.begin() + begin_args_, combined);
    ++begin_args_;
  }

  // The arguments after the switches, without the first "--".
  std::vector<std::wstring> ArgumentsLocked() const {
    // Only the first "--" is removed; any later ones stay as arguments.
    std::vector<std::wstring> args(argv_.begin() + begin_args_, argv_.end());
    for (auto it = args.begin(); it != args.end(); ++it) {
      if (*it == kSwitchTerminator) {
        args.erase(it);
        break;
      }
    }
    return args;
  }

  std::mutex lock_;
  bool read_only_;
  std::vector<std::wstring> argv_;
  // The entries in [1, begin_args_) are switches and any prepended wrapper words; arguments run
  // from here to the end.
  size_t begin_args_ = 1;
  std::map<std::wstring, std::wstring> switches_;

  IMPLEMENT_REFCOUNTING(CefCommandLineImpl);
};

std::mutex g_global_lock;
// The process's command line: made from GetCommandLineW at first use and
// kept for the life of the process. Writable only while CEF hands it to
// CefApp::OnBeforeCommandLineProcessing.
CefCommandLineImpl* g_global_command_line = nullptr;

CefCommandLineImpl* GlobalCommandLine() {
  std::lock_guard<std::mutex> guard(g_global_lock);
  // g_global_lock lets only the first caller build the instance. It is filled while still writable
  // and only then made read-only.
  if (!g_global_command_line) {
    g_global_command_line = new CefCommandLineImpl(false);
    // This extra reference keeps the count above zero, so CefRefPtr holders never free the global
    // instance.
    g_global_command_line->AddRef();  // never released
    const wchar_t* text = GetCommandLineW();
    g_global_command_line->InitFromString(CefString(text ? text : L""));
    g_global_command_line->SetReadOnly(true);
  }
  return g_global_command_line;
}

}  // namespace

namespace cef_internal {

// The global command line made writable for the call of `use`.
void WithWritableGlobalCommandLine(
    const std::function<void(CefRefPtr<CefCommandLine>)>& use) {
  CefCommandLineImpl* global = GlobalCommandLine();
  // The flag is flipped only around the call; a reference that `use` keeps is read-only again
  // afterwards.
  global->SetReadOnly(false);
  use(global);
  global->SetReadOnly(true);
}

}  // namespace cef_internal

// static
CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  // A new command line is writable, with an empty program, no switches and no arguments.
  return new CefCommandLineImpl(false);
}

// static
CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  return GlobalCommandLine();
}
