#pragma once

#include <string>

#include "tools/launcher_double/http_io.h"

namespace launcher_double {

class EventLog;

// Serves the pages' static files over plain HTTP on 127.0.0.1, from one
// folder (GET and HEAD only; a folder's default page for "/"). Requests
// that would leave the folder are refused.
class WebServer {
 public:
  WebServer(EventLog* log, std::wstring root, std::string index_page);
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  bool Listen(int port);
  int port() const { return listener_.port(); }
  void Start();

 private:
  void Serve(SocketHandle socket, int connection_id);
  // Answers one request; returns false when the connection must close.
  bool Answer(HttpConnection* connection,
              const HttpRequest& request,
              int connection_id);

  EventLog* const log_;
  const std::wstring root_;
  const std::string index_page_;
  LoopbackListener listener_;
};

// Maps a request target to a path relative to the web root ("a/b.html"),
// decoding %XX escapes and dropping the query and fragment. Returns false
// for targets that are not plain paths inside the root.
bool TargetToRelativePath(const std::string& target,
                          const std::string& index_page,
                          std::string* relative);

}  // namespace launcher_double
