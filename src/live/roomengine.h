// The room engine's script, bundled at build time from engine.js and the system's Yjs packages.
#pragma once

#include <cstddef>

namespace live {

extern const char kRoomEngineScript[];
extern const std::size_t kRoomEngineScriptSize;

} // namespace live
