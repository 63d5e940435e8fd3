#pragma once

// The bytes of this test executable's heap that operator new has handed out
// and operator delete has not taken back yet (every thread, the stand-in's
// code included: it is linked in statically).

#include <cstdint>

int64_t LiveHeapBytes();
