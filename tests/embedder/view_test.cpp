// The embedder's view, loading and channels, with the stand-in app library in place of the real one.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "embedder/embedder.h"
#include "platform/async/testing/run_loop.h"
#include "tests/embedder/channel_reply_support.h"
#include "tests/embedder/test_app/test_app.h"

namespace {

using nlohmann::json;
using brenmoor::test::invokeFromTestApp;
using brenmoor::test::onReply;
using brenmoor::test::Reply;
using platform::testing::runUntil;

// A channel of the test's own: "echo" answers with its arguments at once, "later" on a later turn of
// the loop, "fail" with an error, and it keeps "hold" calls unanswered.
struct EchoChannel {
  // Points at the fixture's counter, which is still there after this object has been deleted.
  int* destroyed;
  std::vector<BrenmoorMethodCall*> held;

  static void handle(BrenmoorMethodCall* call, gpointer data) {
    auto* self = static_cast<EchoChannel*>(data);
    const std::string method = brenmoor_method_call_get_method(call);
    if (method == "echo") {
      brenmoor_method_call_respond_success(call, brenmoor_method_call_get_args(call));
    } else if (method == "later") {
      // A call may be answered after its handler has returned. Removing the source after one run
      // keeps the call from being answered twice.
      g_idle_add(
          [](gpointer c) -> gboolean {
            brenmoor_method_call_respond_success(static_cast<BrenmoorMethodCall*>(c), "\"late\"");
            return G_SOURCE_REMOVE;
          },
          call);
    } else if (method == "fail") {
      brenmoor_method_call_respond_error(call, "broken", "as asked");
    } else if (method == "hold") {
      self->held.push_back(call);
    } else {
      brenmoor_method_call_respond_not_implemented(call);
    }
  }
  // Runs when the handler is replaced or the view goes away, and is where the object frees itself;
  // nothing else may delete it.
  static void destroy(gpointer data) {
    auto* self = static_cast<EchoChannel*>(data);
    ++*self->destroyed;
    // A plug-in that goes answers what it still holds; those answers must go nowhere.
    for (auto* call : self->held) brenmoor_method_call_respond_success(call, "\"after the end\"");
    delete self;
  }
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real, empty directory serves as the assets path. TearDown removes it with g_rmdir, which
    // works only while nothing has been put inside.
    gtk_init(nullptr, nullptr);
    assets_ = g_dir_make_tmp("embedder-assets-XXXXXX", nullptr);
    project_ = brenmoor_project_new();
    brenmoor_project_set_app_library_path(project_, BRENMOOR_TEST_APP);
    brenmoor_project_set_assets_path(project_, assets_);
  }
  void TearDown() override {
    destroyView();
    g_object_unref(project_);
    g_rmdir(assets_);
    g_free(assets_);
  }

  // Makes the view and turns the loop until the app's entry routine has run (or failed to).
  void start(std::vector<const char*> args = {}) {
    // The list carries no count, so a null pointer marks its end; without arguments it consists of
    // that null alone.
    args.push_back(nullptr);
    brenmoor_project_set_entrypoint_arguments(project_, const_cast<char**>(args.data()));
    // The entry count runs on across the tests of the process, so a start shows as a rise over
    // this value, not as a fixed number.
    const int before = test_app_entry_count();
    view_ = brenmoor_view_new(project_);
    // A new widget has a floating reference and no container takes this one, so the test claims
    // it; destroyView gives it back.
    g_object_ref_sink(view_);
    // Waiting for either outcome lets the tests of unusable libraries use the same helper without
    // running into a timeout.
    ASSERT_TRUE(runUntil([&] {
      return test_app_entry_count() > before || brenmoor_view_get_start_error(view_) != nullptr;
    }));
  }

  void destroyView() {
    if (view_ == nullptr) return;
    // Destroying takes the view down even if someone else still holds a reference; the unref then
    // drops the test's own. Clearing view_ makes the second call from TearDown harmless after a
    // test has destroyed the view itself.
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    view_ = nullptr;
  }

  void addEchoChannel(const char* name) {
    BrenmoorPluginRegistrar* registrar =
        brenmoor_plugin_registry_get_registrar_for_plugin(brenmoor_view_get_registry(view_), "EchoPlugin");
    EXPECT_STREQ(brenmoor_plugin_registrar_get_name(registrar), "EchoPlugin");
    EXPECT_EQ(brenmoor_plugin_registrar_get_view(registrar), GTK_WIDGET(view_));
    EXPECT_STREQ(brenmoor_plugin_registrar_get_assets_path(registrar), assets_);
    echo_ = new EchoChannel{&destroyed_, {}};
    // From here the channel object belongs to the registration and is freed through
    // EchoChannel::destroy. The handler stays in place after the registrar reference is dropped
    // below.
    brenmoor_plugin_registrar_set_method_handler(registrar, name, EchoChannel::handle, echo_, EchoChannel::destroy);
    g_object_unref(registrar);
  }

  void invoke(const char* channel, const char* method, const char* args, Reply* reply) {
    invokeFromTestApp(channel, method, args, reply);
  }

  gchar* assets_ = nullptr;
  BrenmoorProject* project_ = nullptr;
  BrenmoorView* view_ = nullptr;
  // Borrowed: it points at the channel added last and must not be used once the view is destroyed.
  EchoChannel* echo_ = nullptr;
  int destroyed_ = 0;
};

TEST_F(ViewTest, EntryRoutineGetsTheProjectArgumentsTheViewAndTheAssets) {
  start({"a", "b"});
  ASSERT_TRUE(brenmoor_view_app_started(view_));
  ASSERT_EQ(test_app_argc(), 2);
  EXPECT_STREQ(test_app_argv(0), "a");
  EXPECT_STREQ(test_app_argv(1), "b");
  const BrenmoorEmbedderApi* api = test_app_api();
  EXPECT_EQ(api->struct_size, sizeof(BrenmoorEmbedderApi));
  EXPECT_EQ(api->container(api->binding), GTK_CONTAINER(view_));
  EXPECT_STREQ(api->assets_path(api->binding), assets_);
  destroyView();
  // The app may keep the table; once the view is gone it hands out no container.
  EXPECT_EQ(api->container(api->binding), nullptr);
}

TEST_F(ViewTest, NoArgumentsGiveAnEmptyList) {
  start();
  EXPECT_EQ(test_app_argc(), 0);
}

TEST_F(ViewTest, DefaultLocationsLieBesideTheProgram) {
  BrenmoorProject* project = brenmoor_project_new();
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dir = g_path_get_dirname(exe);
  EXPECT_EQ(std::string(brenmoor_project_get_app_library_path(project)), std::string(dir) + "/lib/libbrenmoor_app.so");
  EXPECT_EQ(std::string(brenmoor_project_get_assets_path(project)), std::string(dir) + "/data/assets");
  // The default argument list is an array holding just the closing null, not a null pointer.
  EXPECT_EQ(brenmoor_project_get_entrypoint_arguments(project)[0], nullptr);
  g_free(dir);
  g_free(exe);
  g_object_unref(project);
}

TEST_F(ViewTest, AnUnusableAppLibraryLeavesAMessageInTheView) {
  // This library exists but is expected to have no app entry routine, so the pair covers a file
  // that cannot be opened and one that lacks the symbol.
  const std::string noEntry = std::string(BRENMOOR_BUILD_DIR) + "/lib/libembedder.so";
  for (const std::string& path : {std::string("/nonexistent/libbrenmoor_app.so"), noEntry}) {
    SCOPED_TRACE(path);
    brenmoor_project_set_app_library_path(project_, path.c_str());
    const int before = test_app_entry_count();
    start();
    EXPECT_FALSE(brenmoor_view_app_started(view_));
    // An unchanged count shows that start returned because of the error and not because an entry
    // routine ran.
    EXPECT_EQ(test_app_entry_count(), before);
    ASSERT_NE(brenmoor_view_get_start_error(view_), nullptr);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(view_));
    ASSERT_TRUE(child && GTK_IS_LABEL(child));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(child)), brenmoor_view_get_start_error(view_));
    destroyView();
  }
}

TEST_F(ViewTest, CallsGetExactlyOneAnswerOnALaterTurnOfTheLoop) {
  start();
  addEchoChannel("test/echo");
  struct Case {
    const char* channel;
    const char* method;
    const char* args;
    json expected;
  };
  // An answer is wrapped as result or as error with a code and message. The last two rows get
  // their error without the test's handler: one names a channel nobody registered, the other sends
  // cut-off JSON.
  const std::vector<Case> cases = {
      {"test/echo", "echo", R"({"x":[1,2.5,"é"]})", json{{"result", {{"x", {1, 2.5, "é"}}}}}},
      {"test/echo", "echo", "null", json{{"result", nullptr}}},
      {"test/echo", "later", "null", json{{"result", "late"}}},
      {"test/echo", "fail", "{}", json{{"error", {{"code", "broken"}, {"message", "as asked"}}}}},
      {"test/echo", "other", "{}", json{{"error", {{"code", "not_implemented"}, {"message", "the channel has no method other"}}}}},
      {"test/none", "echo", "{}", json{{"error", {{"code", "no_channel"}, {"message", "no channel named test/none"}}}}},
      {"test/echo", "echo", "{\"x\":", json{{"error", {{"code", "bad_arguments"}, {"message", "the arguments are not JSON text"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.method + " " + c.args);
    Reply reply;
    invoke(c.channel, c.method, c.args, &reply);
    // Even echo, which responds straight from its handler, must not call back before invoke
    // returns, so a caller can finish its own step first.
    EXPECT_FALSE(reply.arrived) << "answered from inside the call";
    ASSERT_TRUE(runUntil([&] { return reply.arrived; }));
    EXPECT_EQ(reply.value, c.expected);
  }
}

TEST_F(ViewTest, ReplacingAHandlerReleasesTheOldOne) {
  start();
  addEchoChannel("test/echo");
  addEchoChannel("test/echo");
  // The second registration under the same name releases the first object at once, while the view
  // is still alive; the echo below is then answered by the new one.
  EXPECT_EQ(destroyed_, 1);
  Reply reply;
  invoke("test/echo", "echo", "1", &reply);
  ASSERT_TRUE(runUntil([&] { return reply.arrived; }));
  EXPECT_EQ(reply.value, json({{"result", 1}}));
}

TEST_F(ViewTest, AfterTheViewIsGoneAnswersAndCallsGoNowhere) {
  start();
  addEchoChannel("test/echo");
  // Three calls caught at different stages when the view goes: one kept by the handler, one not
  // yet dispatched, and one made afterwards.
  Reply held, queued, late;
  invoke("test/echo", "hold", "null", &held);
  // The handler runs on a later turn, so the loop must turn until it has the call; otherwise this
  // would be a second queued call.
  ASSERT_TRUE(runUntil([&] { return echo_->held.size() == 1; }));
  invoke("test/echo", "echo", "null", &queued);  // dispatched on a turn that never comes
  const BrenmoorEmbedderApi* api = test_app_api();
  // This runs EchoChannel::destroy, which answers the held call; held must still stay without an
  // arrival.
  destroyView();
  EXPECT_EQ(destroyed_, 1);
  api->invoke_method(api->binding, "test/echo", "echo", "null", onReply, &late);
  platform::testing::runPending();  // whatever was queued for the view has had its turn
  EXPECT_FALSE(held.arrived);
  EXPECT_FALSE(queued.arrived);
  EXPECT_FALSE(late.arrived);
}

}  // namespace
