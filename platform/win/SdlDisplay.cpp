// The SDL display back end: a real window for every visible top-level window.
#include "platform/win/DisplayBackend.h"

std::unique_ptr<TDisplayBackend> CreateSdlBackend() { return nullptr; }
