#pragma once
// A view of the stand-in app library with the audio plug-in registered to sound into a fake,
// clocked sink, for tests that play clips through the plug-in's channel. Needs BRENMOOR_TEST_APP.
// The sink signals each buffer it renders ("handoff"), so a test can tell that a clip is playing.

#include <gtk/gtk.h>

#include <string>

#include "embedder/embedder.h"
#include "platform/async/testing/run_loop.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/embedder/test_app/test_app.h"

namespace brenmoor::test {

// Makes the view over `assets` and waits until the app's entry has run (the channel table is then
// test_app_api()); null when it does not run. Release the view with destroyFakeAudioView.
inline BrenmoorView* makeFakeAudioView(const std::string& assets) {
  BrenmoorProject* project = brenmoor_project_new();
  brenmoor_project_set_app_library_path(project, BRENMOOR_TEST_APP);
  brenmoor_project_set_assets_path(project, assets.c_str());
  const int before = test_app_entry_count();
  BrenmoorView* view = brenmoor_view_new(project);
  g_object_ref_sink(view);
  g_object_unref(project);
  BrenmoorPluginRegistrar* registrar =
      brenmoor_plugin_registry_get_registrar_for_plugin(brenmoor_view_get_registry(view), audio_player::kRegistrarName);
  audio_player::registerWithAudioSink(registrar, "fakesink sync=true signal-handoffs=true");
  g_object_unref(registrar);
  if (!platform::testing::runUntil([&] { return test_app_entry_count() > before; })) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    return nullptr;
  }
  return view;
}

inline void destroyFakeAudioView(BrenmoorView* view) {
  if (view == nullptr) return;
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

}  // namespace brenmoor::test
