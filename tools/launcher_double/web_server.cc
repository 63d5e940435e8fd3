/*
 * Serves files from a root folder to the host's pages. Serve reads requests on each connection in
 * a loop and passes each to Answer. Answer maps the target to a path under the root through
 * TargetToRelativePath, reads the whole file and writes one response, logging each request as a
 * "web" event. Only GET and HEAD are served: other methods get 405, bad targets 400 and unreadable
 * files 404, each with a short text body. A connection stays open while the client asks for
 * keep-alive.
 */
#include "tools/launcher_double/web_server.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "win/scoped_handle.h"
#include "tools/launcher_double/event_log.h"
#include "tools/launcher_double/text_util.h"

namespace launcher_double {

namespace {

// Files larger than this are answered as not found.
constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;

// Returns the value of one hex digit, or -1 when the character is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Picks the content type by the lowercased extension, taking the first match in table order.
// Unknown extensions get a generic binary type.
const char* ContentType(const std::string& path) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  };
  const std::string lower = AsciiLower(path);
  for (const auto& entry : kTypes) {
    const std::string extension = entry.extension;
    if (lower.size() >= extension.size() &&
        lower.compare(lower.size() - extension.size(), extension.size(),
                      extension) == 0) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

// Reads the whole file in a single ReadFile call, which the size cap keeps within a DWORD. Sharing
// write access lets a file that is still being written be served. An empty file succeeds with
// empty contents.
bool ReadWholeFile(const std::wstring& path, std::string* contents) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid())
    return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 0 &&
            static_cast<uint64_t>(size.QuadPart) <= kMaxFileBytes;
  if (ok) {
    contents->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = contents->empty() ||
         (ReadFile(file.Get(), contents->data(),
                   static_cast<DWORD>(contents->size()), &read, nullptr) &&
          read == contents->size());
  }
  return ok;
}

}  // namespace

bool TargetToRelativePath(const std::string& target,
                          const std::string& index_page,
                          std::string* relative) {
  if (target.empty() || target[0] != '/')
    return false;
  // The query and fragment are cut off before decoding, so an encoded "?" stays part of the name.
  const std::string path = target.substr(0, target.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%') {
      // A "%" needs two hex digits after it; "%4" at the end of the path or "%zz" rejects the
      // target.
      if (i + 2 >= path.size() || HexValue(path[i + 1]) < 0 ||
          HexValue(path[i + 2]) < 0) {
        return false;
      }
      // Decoding happens before the checks below, so "%2e%2e" is caught as "..", "%00" is rejected
      // and "%2F" acts as a separator.
      decoded +=
          static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  // Only plain segments: no way out of the root, no drive or stream names.
  if (decoded.find('\\') != std::string::npos ||
      decoded.find(':') != std::string::npos ||
      decoded.find('\0') != std::string::npos) {
    return false;
  }
  // Splits on "/" starting after the leading slash and drops empty segments, so "/a//b" gives
  // "a/b".
  std::string result;
  size_t start = 1;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos)
      end = decoded.size();
    const std::string segment = decoded.substr(start, end - start);
    if (segment == "." || segment == "..")
      return false;
    if (!segment.empty()) {
      if (!result.empty())
        result += '/';
      result += segment;
    }
    start = end + 1;
  }
  // A target that names a folder gets the index page. "/" gives the index page itself, and
  // "/docs/" gives "docs/" followed by it.
  if (decoded.empty() || decoded.back() == '/') {
    if (!result.empty())
      result += '/';
    result += index_page;
  }
  *relative = result;
  return true;
}

WebServer::WebServer(EventLog* log, std::wstring root, std::string index_page)
    : log_(log), root_(std::move(root)), index_page_(std::move(index_page)) {}

bool WebServer::Listen(int port) {
  return listener_.Listen(port);
}

void WebServer::Start() {
  listener_.Start(
      [this](SocketHandle socket, int id) { Serve(std::move(socket), id); });
}

void WebServer::Serve(SocketHandle socket, int connection_id) {
  HttpConnection connection(std::move(socket));
  for (;;) {
    HttpRequest request;
    std::string error;
    const HttpConnection::ReadResult result =
        connection.ReadRequest(&request, &error);
    if (result == HttpConnection::ReadResult::kClosed)
      return;
    if (result == HttpConnection::ReadResult::kMalformed) {
      log_->Write({{"event", "web_bad_request"},
                   {"conn", connection_id},
                   {"reason", error}});
      connection.Send(
          "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n");
      return;
    }
    if (!Answer(&connection, request, connection_id))
      return;
  }
}

bool WebServer::Answer(HttpConnection* connection,
                       const HttpRequest& request,
                       int connection_id) {
  int status = 200;
  std::string body;
  const char* type = "text/plain; charset=utf-8";
  std::string relative;
  if (request.method != "GET" && request.method != "HEAD") {
    status = 405;
  } else if (!TargetToRelativePath(request.target, index_page_, &relative)) {
    status = 400;
  } else {
    // Invalid UTF-8 in the path yields an empty wide path, which is answered with 404.
    std::wstring path = Utf8ToWide(relative);
    for (wchar_t& c : path) {
      if (c == L'/')
        c = L'\\';
    }
    // An empty root means no file is ever served.
    if (root_.empty() || path.empty() ||
        !ReadWholeFile(root_ + L"\\" + path, &body)) {
      status = 404;
    } else {
      type = ContentType(relative);
    }
  }
  // On an error the body is replaced by the status number and a newline, e.g. "404\n".
  if (status != 200)
    body = std::to_string(status) + "\n";
  log_->Write({{"event", "web"},
               {"conn", connection_id},
               {"method", request.method},
               {"target", request.target},
               {"status", status},
               {"bytes", body.size()}});

  // Only the four statuses set above can reach this point.
  const char* reason = status == 200   ? "OK"
                       : status == 400 ? "Bad Request"
                       : status == 404 ? "Not Found"
                                       : "Method Not Allowed";
  const bool keep_alive = request.KeepAlive();
  // The no-store header asks the client not to cache, so repeated loads come back to this server.
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nCache-Control: no-store\r\n";
  text += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  text += "\r\n";
  // HEAD gets the same headers as GET, including the body's Content-Length, but no body.
  if (request.method != "HEAD")
    text += body;
  // A failed send, or a client that did not ask for keep-alive, ends the connection.
  if (!connection->Send(text) || !keep_alive) {
    connection->Close();
    return false;
  }
  return true;
}

}  // namespace launcher_double
