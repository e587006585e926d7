/*
 * Looks up a registrar for each plug-in under that plug-in's own name, then lets the plug-in
 * register itself.
 */
#include "host/generated_plugin_registrant.h"

#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

void register_plugins(BrenmoorPluginRegistry* registry) {
  BrenmoorPluginRegistrar* audio_player_registrar =
      brenmoor_plugin_registry_get_registrar_for_plugin(registry, audio_player::kRegistrarName);
  audio_player_plugin_register_with_registrar(audio_player_registrar);
  // The lookup's reference is owned here, so it is dropped once the plug-in has registered.
  g_object_unref(audio_player_registrar);

  BrenmoorPluginRegistrar* url_launcher_registrar =
      brenmoor_plugin_registry_get_registrar_for_plugin(registry, url_launcher::kRegistrarName);
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);
  g_object_unref(url_launcher_registrar);
}
