#include "src/browser/certificate_decisions.h"

#include <map>
#include <mutex>
#include <tuple>

namespace cef_internal {

namespace {

// (context, host, certificate) -> the error allowed, as CEF's CertPolicy
// keeps it: a later Continue for the same certificate replaces it.
using Key = std::tuple<const CefRequestContext*, std::string, std::string>;

std::mutex g_lock;
std::map<Key, int>& Decisions() {
  static auto* decisions = new std::map<Key, int>();
  return *decisions;
}

}  // namespace

void AllowCertificate(CefRefPtr<CefRequestContext> context,
                      const std::string& host,
                      const std::string& certificate,
                      cef_errorcode_t error) {
  std::lock_guard<std::mutex> guard(g_lock);
  Decisions()[Key(context.get(), host, certificate)] = error;
}

bool IsCertificateAllowed(CefRefPtr<CefRequestContext> context,
                          const std::string& host,
                          const std::string& certificate,
                          cef_errorcode_t error) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = Decisions().find(Key(context.get(), host, certificate));
  if (it == Decisions().end())
    return false;
  // CEF's CertPolicy::Check: the error's bits are among the allowed one's.
  const int allowed = it->second & error;
  return allowed != 0 && allowed == error;
}

void ClearCertificateDecisions(CefRefPtr<CefRequestContext> context) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!context) {
    Decisions().clear();
    return;
  }
  for (auto it = Decisions().begin(); it != Decisions().end();) {
    if (std::get<0>(it->first) == context.get())
      it = Decisions().erase(it);
    else
      ++it;
  }
}

}  // namespace cef_internal
