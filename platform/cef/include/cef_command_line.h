#pragma once

// A process command line with Chromium's rules: the first argument is the
// program; "--name", "-name" and "/name" (with "=value") are switches whose
// names compare without regard to ASCII case; a lone "--" ends the switches;
// a later switch of the same name replaces an earlier one's value. Text is
// split into arguments as CommandLineToArgvW splits it.

#include <map>
#include <vector>

#include "include/cef_base.h"

class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  // A new, empty command line.
  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The process's own command line. Read-only.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  // False once the object can no longer be used.
  virtual bool IsValid() = 0;
  // True when changes are refused.
  virtual bool IsReadOnly() = 0;
  // A writable copy.
  virtual CefRefPtr<CefCommandLine> Copy() = 0;

  // Replaces the contents with argv (UTF-8); argv[0] is the program.
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  // Replaces the contents with a whole command-line text, program first.
  virtual void InitFromString(const CefString& command_line) = 0;
  // Clears everything but the program.
  virtual void Reset() = 0;

  // Program, switches and arguments as separate strings.
  virtual void GetArgv(std::vector<CefString>& argv) = 0;
  // The command line as one text, quoted so that it splits back the same.
  virtual CefString GetCommandLineString() = 0;

  virtual CefString GetProgram() = 0;
  virtual void SetProgram(const CefString& program) = 0;

  virtual bool HasSwitches() = 0;
  virtual bool HasSwitch(const CefString& name) = 0;
  // The switch's value; empty when absent or given without a value.
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  // Every switch by lower-case name (without prefix), with its value.
  virtual void GetSwitches(SwitchMap& switches) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name,
                                     const CefString& value) = 0;

  virtual bool HasArguments() = 0;
  virtual void GetArguments(ArgumentList& arguments) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;

  // Inserts a wrapper command (a debugger, say) before the program.
  virtual void PrependWrapper(const CefString& wrapper) = 0;
};
