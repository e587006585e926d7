// The audio plug-in over its message channel, with clips made here and a fake, clocked audio sink.

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "embedder/embedder.h"
#include "platform/async/testing/run_loop.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/embedder/channel_reply_support.h"
#include "tests/embedder/test_app/test_app.h"
#include "tests/plugins/fake_audio_view.h"

namespace {

using nlohmann::json;
using brenmoor::test::invokeFromTestApp;
using brenmoor::test::Reply;
using platform::testing::runUntil;

// Encodes a tone (or silence) of the given number of 1152-sample MP3 frames at 44.1 kHz to a file.
bool makeMp3(const std::string& path, int frames, const char* wave = "sine") {
  // Each buffer of 1152 samples fills one MP3 frame, so num-buffers sets the length: 8 frames give
  // 8 × 1152 / 44100, about 0.21 s, and 800 give about 20.9 s.
  const std::string description = "audiotestsrc wave=" + std::string(wave) + " num-buffers=" + std::to_string(frames) +
                                  " samplesperbuffer=1152 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! "
                                  "lamemp3enc ! filesink location=\"" + path + "\"";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks this thread without a main loop until the pipeline ends or fails. After 20 s the
  // message is null, which counts as a failure.
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  // Read before the message is released below. Only end-of-stream means the whole clip was encoded
  // and handed to the file.
  const bool ok = msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  // GStreamer requires an element to be back in the NULL state before its last reference goes;
  // this also closes the output file.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

// Buffers that have reached a test sink. The players' sinks are fakesinks that signal each buffer
// they render (on the streaming thread); one hook on the signal counts them all.
std::atomic<int> renderedBuffers{0};

// Hooks the signal on the fakesink type instead of on single elements, because the tests have no
// access to the sinks inside the players. If a step fails, no hook is installed and the count
// stays at zero.
void countRenderedBuffers() {
  GstElementFactory* factory = gst_element_factory_find("fakesink");
  if (factory == nullptr) return;
  // Loading may return a different factory object with its own reference, so both are released
  // separately. The element type is known only once the plug-in is loaded.
  auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)));
  gst_object_unref(factory);
  if (loaded == nullptr) return;
  const GType type = gst_element_factory_get_element_type(loaded);
  gst_object_unref(loaded);
  g_type_class_ref(type);  // its signals exist once the class is made; kept for the run
  const guint handoff = g_signal_lookup("handoff", type);
  if (handoff == 0) return;
  g_signal_add_emission_hook(
      handoff, 0,
      +[](GSignalInvocationHint*, guint, const GValue*, gpointer) -> gboolean {
        ++renderedBuffers;
        // Returning TRUE keeps the hook installed; FALSE would remove it after the first buffer.
        return TRUE;
      },
      nullptr, nullptr);
}

// Makes the clips once for the whole suite and a fresh view for each test. Tests talk to the
// plug-in only through channel messages, using send when the answer is to come later and call when
// they wait for it.
class AudioPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    gst_init(nullptr, nullptr);
    countRenderedBuffers();
    root_ = g_dir_make_tmp("audio-plugin-XXXXXX", nullptr);
    assets_ = std::string(root_) + "/assets";
    g_mkdir_with_parents((assets_ + "/audio/traffic_alerts").c_str(), 0700);
    // The first failed encoding stops the chain and leaves encoded_ false, which skips every test.
    // The clip beside the assets folder is a real, playable one, so refusing it cannot be put down
    // to a missing or broken file.
    encoded_ = makeMp3(assets_ + "/audio/traffic_alerts/short.mp3", 8) &&
               makeMp3(assets_ + "/audio/traffic_alerts/long.mp3", 800) && makeMp3(std::string(root_) + "/outside.mp3", 8) &&
               makeMp3(assets_ + "/audio/silence.mp3", 8, "silence");
    // The file exists but cannot be decoded, so the error has to come from playback and not from
    // the asset lookup.
    g_file_set_contents((assets_ + "/audio/not_audio.mp3").c_str(), "this is no sound", -1, nullptr);
    symlink((std::string(root_) + "/outside.mp3").c_str(), (assets_ + "/audio/link_out.mp3").c_str());
  }
  static void TearDownTestSuite() {
    const std::string command = "rm -rf '" + std::string(root_) + "'";
    g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
    g_free(root_);
  }

  void SetUp() override {
    // A skip returns before the view is made, yet TearDown still runs and then passes a null
    // view_.
    if (!encoded_) GTEST_SKIP() << "no MP3 encoder (lamemp3enc) to make the test clips";
    view_ = brenmoor::test::makeFakeAudioView(assets_);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override { brenmoor::test::destroyFakeAudioView(view_); }

  // Returns without waiting. The answer is written through the pointer while the main loop runs,
  // so the caller keeps the Reply alive until then.
  void send(const char* method, const json& args, Reply* reply) {
    invokeFromTestApp(audio_player::kChannel, method, args.dump().c_str(), reply);
  }

  // Runs the main loop until the answer is in. A missing answer fails the test after 20 s instead
  // of hanging it.
  json call(const char* method, const json& args) {
    Reply reply;
    send(method, args, &reply);
    EXPECT_TRUE(runUntil([&] { return reply.arrived; }, std::chrono::seconds(20)));
    return reply.value;
  }

  // Allocated by GLib and freed with g_free at the end of the suite.
  static inline gchar* root_ = nullptr;
  static inline std::string assets_;
  static inline bool encoded_ = false;
  BrenmoorView* view_ = nullptr;
};

const json kCompleted = {{"result", "completed"}};
const json kStopped = {{"result", "stopped"}};

TEST_F(AudioPlayerTest, PlaysAClipToItsEnd) {
  EXPECT_EQ(call("play", {{"asset", "assets/audio/traffic_alerts/short.mp3"}}), kCompleted);
  // The asset key may also leave out "assets/", and a player plays again after it has finished.
  EXPECT_EQ(call("play", {{"asset", "audio/traffic_alerts/short.mp3"}}), kCompleted);
}

TEST_F(AudioPlayerTest, TwoPlayersTakeTurns) {
  // The second round reuses each player after it has finished a clip and the other has played in
  // between.
  for (const char* player : {"A", "B", "A", "B"}) {
    SCOPED_TRACE(player);
    EXPECT_EQ(call("play", {{"asset", "assets/audio/traffic_alerts/short.mp3"}, {"player", player}}), kCompleted);
  }
}

TEST_F(AudioPlayerTest, StopEndsThePlayingClip) {
  Reply playing;
  // The counter runs on through the whole suite, so a test compares it with its own starting value
  // instead of with zero.
  const int before = renderedBuffers;
  send("play", {{"asset", "assets/audio/traffic_alerts/long.mp3"}, {"player", "A"}}, &playing);
  ASSERT_TRUE(runUntil([&] { return renderedBuffers > before; }, std::chrono::seconds(20)));  // it plays
  ASSERT_FALSE(playing.arrived) << "a clip of about 20 s cannot be over yet";
  // Two answers are due: stop gets its own null result, while the pending play call is answered
  // with "stopped".
  EXPECT_EQ(call("stop", {{"player", "A"}}), json({{"result", nullptr}}));
  ASSERT_TRUE(runUntil([&] { return playing.arrived; }));
  EXPECT_EQ(playing.value, kStopped);
  // Stopping an idle or unknown player is harmless.
  EXPECT_EQ(call("stop", json::object()), json({{"result", nullptr}}));
}

TEST_F(AudioPlayerTest, ANewerPlayOnTheSamePlayerEndsTheOlderOne) {
  Reply first;
  const int before = renderedBuffers;
  send("play", {{"asset", "assets/audio/traffic_alerts/long.mp3"}}, &first);
  ASSERT_TRUE(runUntil([&] { return renderedBuffers > before; }, std::chrono::seconds(20)));  // it plays
  EXPECT_EQ(call("play", {{"asset", "assets/audio/traffic_alerts/short.mp3"}}), kCompleted);
  // Checked without running the loop again: the older call must have been answered by the time the
  // newer clip is over.
  ASSERT_TRUE(first.arrived);
  EXPECT_EQ(first.value, kStopped);
}

TEST_F(AudioPlayerTest, BadCallsGetErrorAnswers) {
  struct Case {
    const char* method;
    json args;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"play", {{"asset", "assets/audio/traffic_alerts/missing.mp3"}}, "no_such_asset"},
      {"play", {{"asset", "assets/audio/traffic_alerts"}}, "no_such_asset"},  // a folder
      {"play", {{"asset", "../outside.mp3"}}, "no_such_asset"},
      {"play", {{"asset", "audio/../../outside.mp3"}}, "no_such_asset"},
      {"play", {{"asset", std::string(root_) + "/outside.mp3"}}, "no_such_asset"},
      {"play", {{"asset", "audio/link_out.mp3"}}, "no_such_asset"},
      {"play", {{"asset", ""}}, "no_such_asset"},
      {"play", {{"asset", "audio/not_audio.mp3"}}, "playback_failed"},
      {"play", {{"asset", 7}}, "bad_arguments"},
      {"play", json::object(), "bad_arguments"},
      {"play", {{"asset", "audio/traffic_alerts/short.mp3"}, {"player", 1}}, "bad_arguments"},
      {"play", json::array({"audio/traffic_alerts/short.mp3"}), "bad_arguments"},
      {"pause", json::object(), "not_implemented"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    const json reply = call(c.method, c.args);
    // Has to be fatal, because reading a missing key from a const json object is undefined.
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], c.code);
  }
  // The player that failed still plays the next clip.
  EXPECT_EQ(call("play", {{"asset", "audio/traffic_alerts/short.mp3"}}), kCompleted);
}

// With the desktop's own output, whatever this machine has (perhaps no sound device at all), a clip
// is answered: played to its end or failed, never left hanging. The clip is silent.
TEST_F(AudioPlayerTest, TheDesktopOutputAnswersEvenWithoutASoundDevice) {
  // Registers the plug-in again on the view's own registry, so that the call below uses the
  // desktop's output and not the fake sink.
  BrenmoorPluginRegistrar* registrar =
      brenmoor_plugin_registry_get_registrar_for_plugin(brenmoor_view_get_registry(view_), audio_player::kRegistrarName);
  audio_player_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);
  const json reply = call("play", {{"asset", "audio/silence.mp3"}});
  // Either outcome passes, as it depends on the machine; a clip left hanging is caught by the time
  // limit in call.
  if (reply.contains("error")) {
    EXPECT_EQ(reply["error"]["code"], "playback_failed") << reply.dump();
  } else {
    EXPECT_EQ(reply, kCompleted);
  }
}

TEST_F(AudioPlayerTest, DestroyingTheViewWhilePlayingIsSafe) {
  Reply playing;
  const int before = renderedBuffers;
  send("play", {{"asset", "assets/audio/traffic_alerts/long.mp3"}}, &playing);
  ASSERT_TRUE(runUntil([&] { return renderedBuffers > before; }, std::chrono::seconds(20)));  // it plays
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  // The test has given up its reference itself, so TearDown must not destroy the view a second
  // time.
  view_ = nullptr;
  platform::testing::runPending();  // what the stopped player left for the loop has run
  // The play call is still open when its view goes, and no late answer may reach it.
  EXPECT_FALSE(playing.arrived);
}

}  // namespace
