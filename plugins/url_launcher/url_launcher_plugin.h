#pragma once
// The URL launcher plug-in: opens web addresses in the user's browser over the channel
// "brenmoor/url_launcher".
//
// Methods:
//   "launch" {"url": "https://example.org/page"}
//       Opens the address with the desktop's default handler; the result is true once the handler
//       has been started. Only absolute http and https addresses with a host are opened. Errors:
//       "bad_arguments" (no such address, or another scheme), "launch_failed".

#include "embedder/embedder.h"

extern "C" {
void url_launcher_plugin_register_with_registrar(BrenmoorPluginRegistrar* registrar);
}

namespace url_launcher {

inline constexpr char kRegistrarName[] = "UrlLauncherPlugin";
inline constexpr char kChannel[] = "brenmoor/url_launcher";

// True for an absolute http or https address with a host: the only addresses the app opens.
bool isWebAddress(const char* url);

}  // namespace url_launcher
