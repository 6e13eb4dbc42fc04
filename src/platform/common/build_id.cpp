// This build's id, as a game stream's header carries it.
#include "platform/common/stream_tap.h"

#ifndef QUADREL_BUILD_ID
#define QUADREL_BUILD_ID "unknown"
#endif

const char *quadrel_build_id() { return QUADREL_BUILD_ID; }
