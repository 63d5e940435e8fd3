#pragma once

// Stand-in for the AnyRPC library: the value tree, its JSON reader and
// writer, and the JSON-RPC 2.0 client over HTTP/1.1 on Winsock.
#include "anyrpc/client.h"
#include "anyrpc/error.h"
#include "anyrpc/json.h"
#include "anyrpc/value.h"
