#pragma once
// The audio plug-in: plays packaged MP3 clips by asset name over the channel "brenmoor/audio_player".
//
// Methods (arguments and results are JSON):
//   "play" {"asset": "assets/audio/traffic_alerts/tr_traffic.mp3", "player": "A"}
//       Plays the clip once on the named player ("default" when absent), stopping whatever that
//       player was playing. The answer comes when the clip is over: the result "completed" at its
//       end, "stopped" when a stop or a newer play on the same player ended it early. Errors:
//       "bad_arguments", "no_such_asset" (missing, or outside the assets folder), "playback_failed".
//   "stop" {"player": "A"}
//       Stops the named player ("default" when absent); the result is null.
// Asset names are the app's asset keys: a path under the assets folder, with or without the
// leading "assets/". Each player is its own playbin, so two players can take turns.

#include <string>

#include "embedder/embedder.h"

extern "C" {
void audio_player_plugin_register_with_registrar(BrenmoorPluginRegistrar* registrar);
}

namespace audio_player {

inline constexpr char kRegistrarName[] = "AudioPlayerPlugin";
inline constexpr char kChannel[] = "brenmoor/audio_player";

// As audio_player_plugin_register_with_registrar, but sound goes to the given GStreamer sink
// description (for example "fakesink sync=true") instead of the desktop's default output.
void registerWithAudioSink(BrenmoorPluginRegistrar* registrar, const std::string& sinkDescription);

}  // namespace audio_player
