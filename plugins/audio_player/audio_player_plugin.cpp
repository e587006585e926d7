/*
 * Plays packaged clips for method calls and answers each play call only when its clip completes,
 * fails or is stopped. The plugin checks the arguments, resolves the asset to a file and passes
 * the call to the player of the given name. Each player owns one playbin and holds at most one
 * unanswered call. Bus messages arrive through a watch on the main loop and decide how that call
 * is answered, so the loop must run for a clip's end to be noticed.
 */
#include "plugins/audio_player/audio_player_plugin.h"

#include <gst/gst.h>
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace audio_player {
namespace {

constexpr guint kPlayFlagAudio = 1u << 1;  // playbin's GST_PLAY_FLAG_AUDIO: no video or subtitles

std::optional<std::string> realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// The file of an asset key, or nothing when the key is malformed, leaves the assets folder or names
// no regular file.
std::optional<std::string> resolveAsset(const std::string& assetsFolder, std::string key) {
  // Accepts a key with or without the folder's name: "assets/bell.ogg" and "bell.ogg" both lead to
  // bell.ogg in the assets folder.
  if (key.rfind("assets/", 0) == 0) key.erase(0, 7);
  if (key.empty() || key.front() == '/') return std::nullopt;
  gchar** parts = g_strsplit(key.c_str(), "/", -1);
  bool clean = true;
  for (gchar** p = parts; *p; ++p) {
    // An empty part comes from a doubled or trailing slash, as in "a//b" or "a/".
    if (**p == '\0' || g_strcmp0(*p, ".") == 0 || g_strcmp0(*p, "..") == 0) clean = false;
  }
  g_strfreev(parts);
  if (!clean) return std::nullopt;
  auto root = realPath(assetsFolder);
  // realpath() fails for a path that does not exist, so a missing clip also ends up as no result.
  // The slash added to the root in the check below keeps a sibling folder such as "assets2" from
  // passing as "assets".
  auto file = realPath(assetsFolder + "/" + key);
  // Links inside the folder must not lead out of it either.
  if (!root || !file || file->rfind(*root + "/", 0) != 0) return std::nullopt;
  if (!g_file_test(file->c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  return file;
}

class Player {
 public:
  explicit Player(const std::string& sinkDescription) {
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (playbin_ == nullptr) return;
    // The factory returns a floating reference; sinking it gives the player one of its own, which
    // the destructor releases.
    gst_object_ref_sink(playbin_);
    g_object_set(playbin_, "flags", kPlayFlagAudio, nullptr);
    if (!sinkDescription.empty()) {
      GError* error = nullptr;
      GstElement* sink = gst_parse_bin_from_description(sinkDescription.c_str(), TRUE, &error);
      // When the description cannot be parsed there is no sink to set, and playbin keeps its own
      // choice of output.
      if (sink) g_object_set(playbin_, "audio-sink", sink, nullptr);
      if (error) g_error_free(error);
    }
    GstBus* bus = gst_element_get_bus(playbin_);
    // The watch holds a bare pointer to this player, so the destructor has to remove it before the
    // object is gone.
    busWatch_ = gst_bus_add_watch(bus, &Player::onBusMessage, this);
    gst_object_unref(bus);
  }

  ~Player() {
    // A call still waiting is answered here, as nothing could answer it after the player is
    // destroyed.
    finish("stopped");
    if (busWatch_) g_source_remove(busWatch_);
    if (playbin_) {
      // GStreamer requires an element to be in the NULL state before its last reference is
      // dropped.
      gst_element_set_state(playbin_, GST_STATE_NULL);
      gst_object_unref(playbin_);
    }
  }

  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void play(const std::string& file, BrenmoorMethodCall* call) {
    stopPlayback();
    // The earlier call gets its "stopped" before the new one takes its place in pending_;
    // otherwise it would be overwritten and stay unanswered.
    finish("stopped");
    if (playbin_ == nullptr) {
      brenmoor_method_call_respond_error(call, "playback_failed", "GStreamer has no playbin element");
      return;
    }
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);
    pending_ = call;
    // This catches only a failure known at once. A later one, such as a decoding error, arrives as
    // a bus message and goes through handle().
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      // The bus usually carries the reason; without one the failure is answered here.
      if (!drainErrors()) fail("the clip could not be started");
    }
  }

  void stop() {
    stopPlayback();
    finish("stopped");
  }

 private:
  // Stops the pipeline and forgets messages of the playback that was running, so that its end
  // cannot be taken for the end of the next clip.
  void stopPlayback() {
    if (playbin_ == nullptr) return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(playbin_);
    // Turning flushing on empties the queue. It has to be turned off again, or the bus would drop
    // the next clip's messages and its call would never be answered.
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
  }

  void finish(const char* result) {
    if (pending_ == nullptr) return;
    BrenmoorMethodCall* call = pending_;
    // Cleared before the answer is sent, so a call is answered once even if answering leads back
    // into this player.
    pending_ = nullptr;
    brenmoor_method_call_respond_success(call, nlohmann::json(result).dump().c_str());
  }

  void fail(const std::string& message) {
    stopPlayback();
    // The pipeline is stopped in either case, but an error that comes when no call waits has
    // nobody to report to.
    if (pending_ == nullptr) return;
    BrenmoorMethodCall* call = pending_;
    pending_ = nullptr;
    brenmoor_method_call_respond_error(call, "playback_failed", message.c_str());
  }

  // Handles an error message already on the bus; true when there was one.
  bool drainErrors() {
    GstBus* bus = gst_element_get_bus(playbin_);
    GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (msg == nullptr) return false;
    // The message is off the bus and owned here, so it stays valid while fail() flushes the bus.
    handle(msg);
    gst_message_unref(msg);
    return true;
  }

  void handle(GstMessage* msg) {
    // Messages other than end of stream and error are ignored.
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
      stopPlayback();
      finish("completed");
    } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(msg, &error, nullptr);
      fail(error ? error->message : "playback failed");
      if (error) g_error_free(error);
    }
  }

  static gboolean onBusMessage(GstBus*, GstMessage* msg, gpointer data) {
    static_cast<Player*>(data)->handle(msg);
    // Keeps the watch installed, since the same player and bus serve later clips.
    return G_SOURCE_CONTINUE;
  }

  GstElement* playbin_ = nullptr;
  guint busWatch_ = 0;
  BrenmoorMethodCall* pending_ = nullptr;  // the play call answered when the clip is over
};

class Plugin {
 public:
  Plugin(std::string assetsFolder, std::string sinkDescription)
      : assetsFolder_(std::move(assetsFolder)), sinkDescription_(std::move(sinkDescription)) {}

  void handle(BrenmoorMethodCall* call) {
    const std::string method = brenmoor_method_call_get_method(call);
    if (method != "play" && method != "stop") {
      brenmoor_method_call_respond_not_implemented(call);
      return;
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so meets the same error as a wrong type.
    const auto args = nlohmann::json::parse(brenmoor_method_call_get_args(call), nullptr, false);
    if (!args.is_object()) {
      brenmoor_method_call_respond_error(call, "bad_arguments", "the arguments must be an object");
      return;
    }
    std::string playerName = "default";
    if (args.contains("player")) {
      if (!args["player"].is_string()) {
        brenmoor_method_call_respond_error(call, "bad_arguments", "\"player\" must be a string");
        return;
      }
      playerName = args["player"].get<std::string>();
    }
    if (method == "stop") {
      auto it = players_.find(playerName);
      // The interrupted play call is answered with "stopped" before the stop call gets its own
      // answer. Stopping a name that never played is also a success.
      if (it != players_.end()) it->second->stop();
      brenmoor_method_call_respond_success(call, "null");
      return;
    }
    if (!args.contains("asset") || !args["asset"].is_string()) {
      brenmoor_method_call_respond_error(call, "bad_arguments", "\"asset\" must be a string");
      return;
    }
    const std::string asset = args["asset"].get<std::string>();
    const auto file = resolveAsset(assetsFolder_, asset);
    if (!file) {
      const std::string message = "no packaged clip named " + asset;
      brenmoor_method_call_respond_error(call, "no_such_asset", message.c_str());
      return;
    }
    // The lookup inserts an empty entry for a new name, filled on the next line. Players stay
    // until the plugin is destroyed, so a name reuses its playbin, and clips under different names
    // can sound together.
    auto& player = players_[playerName];
    if (!player) player = std::make_unique<Player>(sinkDescription_);
    player->play(*file, call);
  }

 private:
  std::string assetsFolder_;
  std::string sinkDescription_;
  std::map<std::string, std::unique_ptr<Player>> players_;
};

}  // namespace

void registerWithAudioSink(BrenmoorPluginRegistrar* registrar, const std::string& sinkDescription) {
  // The host process may have initialised GStreamer already; it must be ready before the first
  // player creates an element.
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  const char* assets = brenmoor_plugin_registrar_get_assets_path(registrar);
  auto* plugin = new Plugin(assets ? assets : "", sinkDescription);
  // The last callback hands the registrar the means to delete the plugin. Deleting it destroys the
  // players, which answer the calls they still hold.
  brenmoor_plugin_registrar_set_method_handler(
      registrar, kChannel,
      [](BrenmoorMethodCall* call, gpointer data) { static_cast<Plugin*>(data)->handle(call); }, plugin,
      [](gpointer data) { delete static_cast<Plugin*>(data); });
}

}  // namespace audio_player

void audio_player_plugin_register_with_registrar(BrenmoorPluginRegistrar* registrar) {
  audio_player::registerWithAudioSink(registrar, "");
}
