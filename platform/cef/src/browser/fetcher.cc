/*
 * Turns a navigation request into a FetchResult. Fetch chooses a path by the URL's scheme, and a
 * simulated certificate error returns first. http and https go through one shared WinHTTP session
 * with redirects turned off, so a 3xx answer comes back as kRedirect with a resolved location. A
 * generic TLS channel failure leads to a second, unchecked handshake that names the certificate
 * error and captures the server's DER bytes. file addresses are read from disk through
 * FileUrlToPath and data addresses are percent-decoded; StartFetch runs Fetch on a detached thread
 * and posts the result to the UI thread, and the remaining helpers pull titles, iframe sources and
 * error names out of text.
 */
#include "src/browser/fetcher.h"

#include <wincrypt.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "win/scoped_handle.h"
#include "include/base/cef_logging.h"
#include "include/internal/cef_string.h"
#include "src/browser/relative_url.h"
#include "src/common/message_loop.h"
#include "src/common/url_util.h"

namespace cef_internal {

namespace {

// A page is cut here; nothing of this stand-in needs more.
constexpr size_t kMaxBody = 16 * 1024 * 1024;

const wchar_t kUserAgent[] =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
    L"(KHTML, like Gecko) Chrome/99.0.4844.74 Safari/537.36";

// WinHTTP's sessions, connections and requests.
struct WinHttpHandleTraits {
  static HINTERNET Invalid() { return nullptr; }
  static bool IsValid(HINTERNET handle) { return handle != nullptr; }
  static void Close(HINTERNET handle) { WinHttpCloseHandle(handle); }
};
using WinHttpHandle = ScopedGenericHandle<HINTERNET, WinHttpHandleTraits>;

// One session for the process, never closed: WinHTTP sessions are
// thread-safe and pool their connections.
HINTERNET Session() {
  // A function-local static is initialized once, even when threads race. A failed open caches
  // nullptr, so every later call returns null and FetchHttp answers ERR_FAILED without trying
  // again.
  static HINTERNET session = []() {
    HINTERNET handle =
        WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!handle) {
      LOG(ERROR) << "Could not open a WinHTTP session";
      return handle;
    }
    // Milliseconds, in the order resolve, connect, send and receive: 10 s to resolve, 10 s to
    // connect, and 30 s each to send and to receive.
    WinHttpSetTimeouts(handle, 10000, 10000, 30000, 30000);
    return handle;
  }();
  return session;
}

// Status stays 0 and the body stays empty, so callers must go by kind and error alone.
FetchResult Failed(cef_errorcode_t error) {
  FetchResult result;
  result.kind = FetchResult::kFailed;
  result.error = error;
  return result;
}

FetchResult CertificateError(cef_errorcode_t error,
                             const std::string& certificate) {
  FetchResult result;
  result.kind = FetchResult::kCertificateError;
  result.error = error;
  result.certificate = certificate;
  return result;
}

// Any code not listed becomes ERR_FAILED. The two channel failures map to ERR_SSL_PROTOCOL_ERROR,
// which is the exact value FetchHttp looks for before it runs ClassifySecureFailure.
cef_errorcode_t ErrorFromWinHttp(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return ERR_CONNECTION_REFUSED;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return ERR_NAME_NOT_RESOLVED;
    case ERROR_WINHTTP_TIMEOUT:
      return ERR_TIMED_OUT;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return ERR_CONNECTION_RESET;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return ERR_INVALID_RESPONSE;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return ERR_INVALID_URL;
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return ERR_ABORTED;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return ERR_CERT_DATE_INVALID;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return ERR_CERT_COMMON_NAME_INVALID;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return ERR_CERT_AUTHORITY_INVALID;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return ERR_CERT_REVOKED;
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return ERR_CERT_INVALID;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return ERR_SSL_PROTOCOL_ERROR;
    default:
      return ERR_FAILED;
  }
}

// Certificate errors are negative and run downward from ERR_CERT_COMMON_NAME_INVALID (-200) to
// just above ERR_CERT_END. ERR_CERT_REVOKED therefore counts, while ERR_SSL_PROTOCOL_ERROR (-107)
// lies above the range and gives false.
bool IsCertificateError(cef_errorcode_t error) {
  return error <= ERR_CERT_COMMON_NAME_INVALID && error > ERR_CERT_END;
}

// Takes the dwError of the SSL chain policy. Expiry, name mismatch, revocation and wrong usage
// have their own codes; any other failure, such as an untrusted root, is reported as
// ERR_CERT_AUTHORITY_INVALID.
cef_errorcode_t ErrorFromChainPolicy(DWORD policy_error) {
  switch (policy_error) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return ERR_CERT_DATE_INVALID;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return ERR_CERT_COMMON_NAME_INVALID;
    case static_cast<DWORD>(CERT_E_REVOKED):
      return ERR_CERT_REVOKED;
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
      return ERR_CERT_INVALID;
    default:
      return ERR_CERT_AUTHORITY_INVALID;
  }
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;
  bool secure = false;
};

// The fragment is stripped first. Setting the lengths to -1 with null pointers makes
// WinHttpCrackUrl point into |wide| instead of copying, so every assign below must run while
// |wide| is alive.
bool CrackUrl(const std::string& url, Target* target) {
  const std::wstring wide = CefString(StripFragment(url)).ToWString();
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0,
                       &parts)) {
    return false;
  }
  target->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  // WinHTTP wants IPv6 literals without their brackets.
  if (target->host.size() > 2 && target->host.front() == L'[' &&
      target->host.back() == L']') {
    // For example, "[::1]" becomes "::1". The size > 2 test leaves "[]" as it is.
    target->host = target->host.substr(1, target->host.size() - 2);
  }
  // When the URL names no port, WinHTTP fills in the scheme's default, for example 443 for https.
  target->port = parts.nPort;
  target->path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target->path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target->path_and_query.empty())
    target->path_and_query = L"/";
  // Every scheme other than https, including http, yields a plain request without TLS.
  target->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// Lets WinHTTP accept an unknown CA, a certificate outside its validity dates, a name mismatch and
// a wrong usage. Revocation is not among these flags.
const DWORD kIgnoreCertificateFlags = SECURITY_FLAG_IGNORE_UNKNOWN_CA |
                                      SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                      SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                      SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;

// Opens and sends one request; empty, with the WinHTTP error, on failure.
WinHttpHandle SendRequest(HINTERNET connection,
                          const Target& target,
                          const wchar_t* method,
                          const std::string& referrer,
                          bool ignore_certificate_errors,
                          DWORD* error) {
  WinHttpHandle request(WinHttpOpenRequest(
      connection, method, target.path_and_query.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) {
    *error = GetLastError();
    return WinHttpHandle();
  }
  // An explicit header: Wine's WinHTTP drops the referrer argument.
  if (!referrer.empty()) {
    const std::wstring header = L"Referer: " + CefString(referrer).ToWString();
    WinHttpAddRequestHeaders(
        request.Get(), header.c_str(), static_cast<DWORD>(header.size()),
        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  }
  // With redirects off, a 3xx answer reaches FetchHttp unchanged and goes back to the caller as
  // kRedirect, instead of being followed inside WinHTTP.
  DWORD disable = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable,
                   sizeof(disable));
  // Certificate checks are relaxed only for https and only once the request says the certificate
  // was accepted.
  if (target.secure && ignore_certificate_errors) {
    DWORD flags = kIgnoreCertificateFlags;
    WinHttpSetOption(request.Get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags,
                     sizeof(flags));
  }
  // The error comes from whichever of the two calls failed. Returning an empty wrapper lets
  // |request| close the handle it opened.
  if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.Get(), nullptr)) {
    *error = GetLastError();
    return WinHttpHandle();
  }
  return request;
}

// WinHTTP reports an untrusted certificate as a bare channel failure (and
// Wine gives no details at all). Shake hands again without checks, then
// check the certificate the server showed, to name the error as Chromium
// would. The request is a HEAD whose answer is never read. The certificate
// read goes to |certificate_der|.
cef_errorcode_t ClassifySecureFailure(HINTERNET connection,
                                      const Target& target,
                                      std::string* certificate_der) {
  // The handshake is forced to TLS, because this function is reached only for https targets.
  WinHttpHandle request(WinHttpOpenRequest(
      connection, L"HEAD", target.path_and_query.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request)
    return ERR_SSL_PROTOCOL_ERROR;
  DWORD flags = kIgnoreCertificateFlags;
  WinHttpSetOption(request.Get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags,
                   sizeof(flags));
  // Only the send is needed, since the handshake happens during it and the server certificate can
  // be queried afterwards. The response is never received.
  if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return ERR_SSL_PROTOCOL_ERROR;
  }
  // The option hands back a certificate context that the caller owns, which is why
  // CertFreeCertificateContext runs at the end.
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof(certificate);
  if (!WinHttpQueryOption(request.Get(), WINHTTP_OPTION_SERVER_CERT_CONTEXT,
                          &certificate, &size) ||
      !certificate) {
    // |certificate_der| stays empty when no certificate could be read.
    return ERR_CERT_INVALID;
  }
  certificate_der->assign(
      reinterpret_cast<const char*>(certificate->pbCertEncoded),
      certificate->cbCertEncoded);
  // This default survives when the policy passes (dwError 0) or the policy call itself fails.
  // FetchHttp then reports a plain failure instead of a certificate error.
  cef_errorcode_t result = ERR_SSL_PROTOCOL_ERROR;
  CERT_CHAIN_PARA chain_para = {};
  chain_para.cbSize = sizeof(chain_para);
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // Passing the certificate's own store as an additional store lets the chain use intermediates
  // that the server sent along with its certificate.
  if (CertGetCertificateChain(nullptr, certificate, nullptr,
                              certificate->hCertStore, &chain_para, 0, nullptr,
                              &chain)) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_para = {};
    ssl_para.cbSize = sizeof(ssl_para);
    ssl_para.dwAuthType = AUTHTYPE_SERVER;
    // The name is checked against the host without IPv6 brackets, exactly as it was connected to.
    ssl_para.pwszServerName = const_cast<wchar_t*>(target.host.c_str());
    CERT_CHAIN_POLICY_PARA policy_para = {};
    policy_para.cbSize = sizeof(policy_para);
    policy_para.pvExtraPolicyPara = &ssl_para;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain,
                                         &policy_para, &status) &&
        status.dwError != 0) {
      result = ErrorFromChainPolicy(status.dwError);
    }
    CertFreeCertificateChain(chain);
  } else {
    // No chain could be built at all, so the certificate itself is called invalid.
    result = ERR_CERT_INVALID;
  }
  CertFreeCertificateContext(certificate);
  return result;
}

// Makes two calls. The first, with no buffer, must fail with ERROR_INSUFFICIENT_BUFFER and report
// the size in bytes; the second fills a buffer of size / sizeof(wchar_t) characters. A missing
// header yields an empty string.
std::string QueryHeader(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
    return std::string();
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX,
                           &value[0], &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::string();
  }
  // The second call returns a size that leaves out the terminator, so the resize drops the
  // trailing NUL.
  value.resize(size / sizeof(wchar_t));
  return CefString(value).ToString();
}

// Steps in order: split the URL, connect, send a GET, handle a send failure, read the status,
// return a redirect, then read the body up to the cap and check it against Content-Length.
FetchResult FetchHttp(const FetchRequest& request) {
  Target target;
  if (!CrackUrl(request.url, &target))
    return Failed(ERR_INVALID_URL);
  if (!Session())
    return Failed(ERR_FAILED);
  // A new connection handle is made for each fetch, while the session underneath pools the actual
  // sockets.
  WinHttpHandle connection(
      WinHttpConnect(Session(), target.host.c_str(), target.port, 0));
  if (!connection)
    return Failed(ErrorFromWinHttp(GetLastError()));

  DWORD error = 0;
  WinHttpHandle http_request(
      SendRequest(connection.Get(), target, L"GET", request.referrer,
                  request.ignore_certificate_errors, &error));
  if (!http_request) {
    cef_errorcode_t code = ErrorFromWinHttp(error);
    std::string certificate;
    // Runs only for https, only when the certificate was not accepted, and only for a generic SSL
    // error. Specific codes such as ERR_CERT_DATE_INVALID skip the second handshake and leave
    // |certificate| empty.
    if (target.secure && !request.ignore_certificate_errors &&
        code == ERR_SSL_PROTOCOL_ERROR) {
      // A fresh connection: the failed one may still hold the server.
      WinHttpHandle second(
          WinHttpConnect(Session(), target.host.c_str(), target.port, 0));
      if (second)
        code = ClassifySecureFailure(second.Get(), target, &certificate);
    }
    // For example, ERR_CERT_AUTHORITY_INVALID from the second handshake becomes kCertificateError
    // carrying the DER bytes, while a remaining ERR_SSL_PROTOCOL_ERROR stays kFailed.
    return IsCertificateError(code) ? CertificateError(code, certificate)
                                    : Failed(code);
  }

  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(
          http_request.Get(),
          WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
          WINHTTP_NO_HEADER_INDEX)) {
    return Failed(ERR_INVALID_RESPONSE);
  }

  FetchResult result;
  result.status = static_cast<int>(status);
  // A 3xx without a Location header does not return here; it falls through and is delivered as an
  // ordinary response with its body.
  if (status == 301 || status == 302 || status == 303 || status == 307 ||
      status == 308) {
    const std::string location =
        QueryHeader(http_request.Get(), WINHTTP_QUERY_LOCATION);
    if (!location.empty()) {
      result.kind = FetchResult::kRedirect;
      result.location = ResolveUrl(request.url, location);
      return result;
    }
  }

  // From here on the navigation has its response: Chromium commits it, and
  // a body that breaks off fails the committed page's load.
  result.kind = FetchResult::kResponse;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(http_request.Get(), &available)) {
      result.body_error = ErrorFromWinHttp(GetLastError());
      return result;
    }
    if (available == 0)
      break;
    const size_t old_size = result.body.size();
    // The room left is kMaxBody minus the current size, floored at zero. With 100 bytes of room
    // and 4096 available, wanted is 100; once the body is full, wanted is 0 and the rest of the
    // stream is left unread.
    const size_t wanted =
        std::min<size_t>(available, kMaxBody - std::min(kMaxBody, old_size));
    if (wanted == 0)
      break;
    // The string grows first so WinHTTP can read straight into it. It is shrunk back on a failure
    // and trimmed to |read| on success.
    result.body.resize(old_size + wanted);
    DWORD read = 0;
    if (!WinHttpReadData(http_request.Get(), &result.body[old_size],
                         static_cast<DWORD>(wanted), &read)) {
      result.body.resize(old_size);
      result.body_error = ErrorFromWinHttp(GetLastError());
      return result;
    }
    result.body.resize(old_size + read);
    if (read == 0)
      break;
  }
  // A connection that ends before the length its head announced is a body
  // that broke off, as Chromium's HTTP stream reports it.
  const std::string length = QueryHeader(http_request.Get(),
                                         WINHTTP_QUERY_CONTENT_LENGTH);
  // Skipped once the body reached the cap, because that cut comes from kMaxBody and not from the
  // server. For example, Content-Length 5000 with 3000 bytes read sets
  // ERR_CONTENT_LENGTH_MISMATCH; a header that does not parse gives 0 and never sets it.
  if (!length.empty() && result.body.size() < kMaxBody &&
      std::strtoull(length.c_str(), nullptr, 10) > result.body.size()) {
    result.body_error = ERR_CONTENT_LENGTH_MISMATCH;
  }
  return result;
}

// Access denied keeps its own code, and every other open failure is reported as
// ERR_FILE_NOT_FOUND. FILE_SHARE_WRITE lets a file open even while another process holds it open
// for writing.
FetchResult FetchFile(const FetchRequest& request) {
  const std::wstring path = FileUrlToPath(request.url);
  if (path.empty())
    return Failed(ERR_INVALID_URL);
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    const DWORD error = GetLastError();
    return Failed(error == ERROR_ACCESS_DENIED ? ERR_ACCESS_DENIED
                                               : ERR_FILE_NOT_FOUND);
  }
  FetchResult result;
  result.kind = FetchResult::kResponse;
  result.status = 200;
  // The loop ends at end of file (read is 0), at a read error, or once the cap is reached. A read
  // error still returns a kResponse holding what was read so far.
  char buffer[64 * 1024];
  DWORD read = 0;
  while (result.body.size() < kMaxBody &&
         ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0) {
    result.body.append(buffer, read);
  }
  return result;
}

// Everything after the first comma is the body, and the media type before the comma is ignored.
// For example, "data:text/html,<title>A%20B</title>" gives "<title>A B</title>".
FetchResult FetchData(const std::string& url) {
  const size_t comma = url.find(',');
  if (comma == std::string::npos)
    return Failed(ERR_INVALID_URL);
  FetchResult result;
  result.kind = FetchResult::kResponse;
  result.status = 200;
  // Base64 bodies are not decoded: the stand-in only reads titles.
  result.body = PercentDecode(url.substr(comma + 1));
  return result;
}

// Lowercases ASCII byte by byte. The cast to unsigned char keeps bytes above 0x7F from reaching
// tolower as negative values, and the length never changes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// NUL, values above U+10FFFF and surrogates become U+FFFD. For example, 0xE9 is written as 0xC3
// 0xA9.
void AppendUtf8(unsigned long code_point, std::string* out) {
  if (code_point == 0 || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = 0xFFFD;
  }
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// An entity must end with ';' within 10 characters of the '&'. Unknown names and malformed numbers
// keep the '&', and scanning then resumes just after it, so for example "&copy;" stays as written.
std::string DecodeEntities(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const size_t semicolon = text.find(';', i);
    if (semicolon == std::string::npos || semicolon - i > 10) {
      out.push_back('&');
      continue;
    }
    const std::string name = text.substr(i + 1, semicolon - i - 1);
    std::string replacement;
    if (name == "amp") {
      replacement = "&";
    } else if (name == "lt") {
      replacement = "<";
    } else if (name == "gt") {
      replacement = ">";
    } else if (name == "quot") {
      replacement = "\"";
    } else if (name == "apos") {
      replacement = "'";
    } else if (name == "nbsp") {
      replacement = " ";
    } else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      char* end = nullptr;
      const unsigned long value =
          digits.empty() ? 0
                         : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // All the digits must parse. "&#12a;" therefore stays literal, while "&#0;" parses to 0 and
      // becomes U+FFFD.
      if (!digits.empty() && end && *end == '\0')
        AppendUtf8(value, &replacement);
    }
    if (replacement.empty()) {
      out.push_back('&');
      continue;
    }
    out += replacement;
    // The loop's ++i then moves past the semicolon.
    i = semicolon;
  }
  return out;
}

}  // namespace

// The simulated error is returned before the scheme is even looked at, so it applies to every
// scheme. Once the certificate has been accepted, the real fetch runs.
FetchResult Fetch(const FetchRequest& request) {
  if (request.simulated_certificate_error != ERR_NONE &&
      !request.ignore_certificate_errors) {
    return CertificateError(request.simulated_certificate_error,
                            request.simulated_certificate);
  }
  const std::string url = request.url;
  const size_t colon = url.find(':');
  // With no colon, substr takes the whole URL, and the next check rejects it.
  const std::string scheme = Lower(url.substr(0, colon));
  if (colon == std::string::npos)
    return Failed(ERR_INVALID_URL);
  // Every "about:" address gives an empty body with status 0.
  if (scheme == "about") {
    FetchResult result;
    result.kind = FetchResult::kResponse;
    result.status = 0;
    return result;
  }
  if (scheme == "http" || scheme == "https")
    return FetchHttp(request);
  if (scheme == "file")
    return FetchFile(request);
  if (scheme == "data")
    return FetchData(url);
  return Failed(ERR_UNKNOWN_URL_SCHEME);
}

void StartFetch(const FetchRequest& request,
                std::function<void(const FetchResult&)> done) {
  // |request| and |done| are copied into the thread, and the thread is detached, so nothing ever
  // waits for it. The result is copied again into the closure that is posted to the UI thread.
  std::thread([request, done]() {
    const FetchResult result = Fetch(request);
    PostToUiThread([done, result]() { done(result); });
  }).detach();
}

// Searches a lowercased copy whose offsets match |html|, so the title text keeps its case. For
// example, "<TITLE lang=en> Hello &amp;\n World </title>" gives "Hello & World", while
// "<titlebar>" is not taken as a title.
std::string FindHtmlTitle(const std::string& html) {
  const std::string lower = Lower(html);
  size_t open = 0;
  for (;;) {
    open = lower.find("<title", open);
    if (open == std::string::npos)
      return std::string();
    const char next = open + 6 < lower.size() ? lower[open + 6] : '\0';
    if (next == '>' || std::isspace(static_cast<unsigned char>(next)))
      break;
    open += 6;
  }
  const size_t start = lower.find('>', open);
  if (start == std::string::npos)
    return std::string();
  // Without a closing tag, the title runs to the end of the page.
  const size_t end = lower.find("</title", start);
  const std::string raw =
      html.substr(start + 1, end == std::string::npos ? std::string::npos
                                                      : end - start - 1);
  std::string collapsed;
  // Leading white space is dropped, each run of white space collapses to one space, and a trailing
  // space is removed below.
  for (char c : DecodeEntities(raw)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!collapsed.empty() && collapsed.back() != ' ')
        collapsed.push_back(' ');
    } else {
      collapsed.push_back(c);
    }
  }
  if (!collapsed.empty() && collapsed.back() == ' ')
    collapsed.pop_back();
  return collapsed;
}

std::vector<std::string> FindHtmlIframes(const std::string& html) {
  // Comments hold no iframes; everything else is taken as it stands.
  std::string text = html;
  // An unclosed comment removes the rest of the page. The search starts again at |open| because
  // the erase shifted the text left to that point.
  for (size_t open = text.find("<!--"); open != std::string::npos;
       open = text.find("<!--", open)) {
    const size_t close = text.find("-->", open + 4);
    text.erase(open, close == std::string::npos ? std::string::npos
                                                : close + 3 - open);
  }
  // Lower keeps the length, so offsets found in |lower| index |text| too, and values are copied
  // from |text| with their case intact.
  const std::string lower = Lower(text);
  std::vector<std::string> sources;
  for (size_t open = lower.find("<iframe"); open != std::string::npos;
       open = lower.find("<iframe", open + 7)) {
    // "<iframe" must be followed by '>', '/' or white space, so "<iframes" is skipped.
    const char next = open + 7 < lower.size() ? lower[open + 7] : '\0';
    if (next != '>' && next != '/' &&
        !std::isspace(static_cast<unsigned char>(next))) {
      continue;
    }
    // The tag ends at the first '>' after its start. If there is no '>', nothing further in the
    // page is scanned.
    const size_t end = lower.find('>', open);
    if (end == std::string::npos)
      break;
    // The attributes, each "name", "name=value", "name='value'" or
    // 'name="value"'; the first "src" counts.
    size_t at = open + 7;
    while (at < end) {
      while (at < end && (std::isspace(static_cast<unsigned char>(lower[at])) ||
                          lower[at] == '/')) {
        ++at;
      }
      const size_t name_start = at;
      while (at < end && lower[at] != '=' && lower[at] != '/' &&
             !std::isspace(static_cast<unsigned char>(lower[at]))) {
        ++at;
      }
      const std::string name = lower.substr(name_start, at - name_start);
      while (at < end && std::isspace(static_cast<unsigned char>(lower[at])))
        ++at;
      std::string value;
      if (at < end && lower[at] == '=') {
        ++at;
        while (at < end && std::isspace(static_cast<unsigned char>(lower[at])))
          ++at;
        size_t value_start = at;
        if (at < end && (lower[at] == '"' || lower[at] == '\'')) {
          const char quote = lower[at];
          value_start = ++at;
          const size_t close = lower.find(quote, at);
          // If the quote never closes before |end|, the value runs to |end|.
          at = close == std::string::npos || close > end ? end : close;
          value = text.substr(value_start, at - value_start);
          if (at < end)
            ++at;
        } else {
          while (at < end &&
                 !std::isspace(static_cast<unsigned char>(lower[at]))) {
            ++at;
          }
          value = text.substr(value_start, at - value_start);
        }
      }
      // The first src wins, and the break leaves the tag. A src that is empty or all white space
      // adds nothing; for example, src=" a.html " gives "a.html".
      if (name == "src") {
        value = DecodeEntities(value);
        // Chromium trims an attribute URL of its surrounding white space.
        const size_t first = value.find_first_not_of(" \t\r\n\f");
        if (first != std::string::npos) {
          const size_t last = value.find_last_not_of(" \t\r\n\f");
          sources.push_back(value.substr(first, last - first + 1));
        }
        break;
      }
      // Moves past one character whenever no name was read, so the scan keeps moving through the
      // tag.
      if (name.empty())
        ++at;
    }
  }
  return sources;
}

// Each listed code returns its own name. Any other code, say -5, comes back as "ERR_-5".
std::string ErrorCodeName(cef_errorcode_t error) {
  switch (error) {
// #name turns the macro argument into its string literal, so each case returns its own identifier.
#define ERROR_NAME(name) \
  case name:             \
    return #name;
    ERROR_NAME(ERR_NONE)
    ERROR_NAME(ERR_FAILED)
    ERROR_NAME(ERR_ABORTED)
    ERROR_NAME(ERR_INVALID_ARGUMENT)
    ERROR_NAME(ERR_FILE_NOT_FOUND)
    ERROR_NAME(ERR_TIMED_OUT)
    ERROR_NAME(ERR_ACCESS_DENIED)
    ERROR_NAME(ERR_CONNECTION_CLOSED)
    ERROR_NAME(ERR_CONNECTION_RESET)
    ERROR_NAME(ERR_CONNECTION_REFUSED)
    ERROR_NAME(ERR_CONNECTION_FAILED)
    ERROR_NAME(ERR_NAME_NOT_RESOLVED)
    ERROR_NAME(ERR_SSL_PROTOCOL_ERROR)
    ERROR_NAME(ERR_CONNECTION_TIMED_OUT)
    ERROR_NAME(ERR_CERT_COMMON_NAME_INVALID)
    ERROR_NAME(ERR_CERT_DATE_INVALID)
    ERROR_NAME(ERR_CERT_AUTHORITY_INVALID)
    ERROR_NAME(ERR_CERT_REVOKED)
    ERROR_NAME(ERR_CERT_INVALID)
    ERROR_NAME(ERR_INVALID_URL)
    ERROR_NAME(ERR_UNKNOWN_URL_SCHEME)
    ERROR_NAME(ERR_TOO_MANY_REDIRECTS)
    ERROR_NAME(ERR_INVALID_RESPONSE)
    ERROR_NAME(ERR_EMPTY_RESPONSE)
    ERROR_NAME(ERR_CONTENT_LENGTH_MISMATCH)
#undef ERROR_NAME
    default:
      return "ERR_" + std::to_string(static_cast<int>(error));
  }
}

std::wstring FileUrlToPath(const std::string& url) {
  if (Lower(url.substr(0, 5)) != "file:")
    return std::wstring();
  std::string rest = StripFragment(url.substr(5));
  const size_t query = rest.find('?');
  if (query != std::string::npos)
    rest = rest.substr(0, query);
  std::string path;
  if (rest.compare(0, 3, "///") == 0) {
    path = rest.substr(3);  // "C:/dir/page.html"
  } else if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string host = rest.substr(
        2, slash == std::string::npos ? std::string::npos : slash - 2);
    path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (!host.empty() && Lower(host) != "localhost")
      path = "\\\\" + host + "\\" + path;  // a UNC path
  } else {
    path = rest;
  }
  // Decoding happens after the host has been split off, and the slashes are turned into
  // backslashes afterwards, so a decoded "%2F" also becomes a backslash.
  path = PercentDecode(path);
  std::replace(path.begin(), path.end(), '/', '\\');
  return CefString(path).ToWString();
}

}  // namespace cef_internal
