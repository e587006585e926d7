#pragma once
// Registers the native plug-ins with a view's plug-in registry.

#include "embedder/embedder.h"

void register_plugins(BrenmoorPluginRegistry* registry);
