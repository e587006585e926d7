// The introduction's rules without a display, over real settings in a temporary user database and
// a real relay on loopback: the frozen pager, the switches, sign-up and sign-off that store the
// e-mail only when the relay confirms, and the build description's version.

#include "brenmoor/shell/onboarding_model.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/plan/lmfs_interface.h"
#include "brenmoor/shell/build_version.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"

namespace brenmoor {
namespace {

using platform::http::testing::TestServer;
using platform::testing::runTask;
using platform::testing::runUntil;
using namespace std::chrono_literals;

// Drives the introduction's model and the build version reader directly, with no widgets. The
// fixture opens settings on a fresh database, points the relay host at its own loopback server,
// and builds a model whose callbacks append to the theme, unit and toast lists. A test scripts the
// server's answer first, then calls the model, runs the returned task to its end, and compares the
// settings, the recorded callbacks and the requests the server saw. The build version test at the
// end stands apart from the fixture and uses its own temporary folder.
constexpr const char* kJson = "application/json";

class OnBoardingModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("onboarding-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    dir_ = dir;
    g_free(dir);
    // The order matters: the settings load from this database, the relay host is then stored in
    // them, and only after that is the model built over them.
    database_ = std::make_unique<data::UserDatabaseHelper>(dir_);
    runTask(settings_.initSettings(*database_));
    runTask(settings_.setServiceHost(Service::Relay, server_.baseUrl()));
    model_ = makeModel();
  }
  void TearDown() override {
    // The model goes first, then outstanding database work drains, and only then is the folder
    // deleted, so no late write finds its directory gone.
    model_.reset();
    platform::testing::runUntilDatabaseQuiet();
    std::filesystem::remove_all(dir_);
  }

  // Each call gives a fresh model over the same settings and recorders, so a second call stands in
  // for opening the introduction again later.
  std::unique_ptr<OnBoardingModel> makeModel() {
    return std::make_unique<OnBoardingModel>(OnBoardingModel::Deps{
        settings_,
        [this](bool light) { themes_.push_back(light); },
        [this](const std::string& system) { units_.push_back(system); },
        relayThrough(settings_),
        [this](const std::string& message) { toasts_.push_back(message); },
    });
  }

  // Calling this again for the same path replaces the earlier answer, which the table of failures
  // below relies on.
  void relayAnswers(const char* path, const std::string& body, int status = 200) {
    server_.reply(path, status, body, {{"Content-Type", kJson}});
  }

  std::string dir_;
  TestServer server_;
  std::unique_ptr<data::UserDatabaseHelper> database_;
  AppSettings settings_;
  std::unique_ptr<OnBoardingModel> model_;
  std::vector<bool> themes_;
  std::vector<std::string> units_;
  std::vector<std::string> toasts_;
};

TEST_F(OnBoardingModelTest, ThePagerIsFrozenOnTheTermsUntilSignedThenEveryPageIsReachable) {
  EXPECT_TRUE(model_->frozen());
  // While frozen, a page change is refused through the return value and the page stays at 0;
  // finish() likewise refuses and leaves the introduction due.
  EXPECT_FALSE(model_->setPage(3));
  EXPECT_EQ(model_->page(), 0);
  EXPECT_FALSE(model_->showBack() || model_->showForward() || model_->showDone());
  EXPECT_FALSE(model_->finish());
  EXPECT_TRUE(settings_.showIntro());

  model_->sign();
  EXPECT_TRUE(settings_.isSigned());
  struct Row {
    int page;
    bool back, forward, done;
  };
  // Pages run from 0 to 8. Numbers outside are accepted and act like the nearest end: 42 shows the
  // buttons of page 8 (back and done), and -3 those of page 0 (forward only).
  for (const Row& r : std::vector<Row>{{0, false, true, false}, {1, true, true, false}, {7, true, true, false},
                                       {8, true, false, true}, {42, true, false, true}, {-3, false, true, false}}) {
    EXPECT_TRUE(model_->setPage(r.page));
    EXPECT_EQ(model_->showBack(), r.back) << r.page;
    EXPECT_EQ(model_->showForward(), r.forward) << r.page;
    EXPECT_EQ(model_->showDone(), r.done) << r.page;
  }
  EXPECT_TRUE(model_->finish());
  EXPECT_FALSE(settings_.showIntro());
  // Signed stays signed: a later introduction is free at once.
  EXPECT_FALSE(makeModel()->frozen());
}

TEST_F(OnBoardingModelTest, TheThemeSwitchFlipsTheStoredThemeAndTheUnitsSwitchStoresTheSystem) {
  ASSERT_FALSE(model_->lightMode());
  model_->toggleTheme();
  EXPECT_TRUE(settings_.isLightMode());
  model_->toggleTheme();
  EXPECT_FALSE(settings_.isLightMode());
  // The callback gets the new state, true for light, once per toggle: dark to light records true,
  // and back to dark records false.
  EXPECT_EQ(themes_, (std::vector<bool>{true, false}));

  ASSERT_TRUE(model_->maritime());
  model_->setMaritime(false);
  EXPECT_EQ(settings_.unitSystem, "Imperial");
  // The choice must reach the settings store as well as the field in memory.
  EXPECT_EQ(settings_.provider().getString(settings_keys::kUnits, ""), "Imperial");
  EXPECT_FALSE(model_->maritime());
  model_->setMaritime(true);
  EXPECT_EQ(settings_.unitSystem, "Maritime");
  EXPECT_EQ(units_, (std::vector<std::string>{"Imperial", "Maritime"}));
}

TEST_F(OnBoardingModelTest, SignUpAndSignOffStoreTheEmailOnlyWhenTheRelayConfirms) {
  relayAnswers(LmfsInterface::kRegisterPath, R"({"returnStatus":true})");
  relayAnswers(LmfsInterface::kUnregisterPath, R"({"returnStatus":true})");
  model_->setEmail("pilot@example.com");
  EXPECT_FALSE(model_->registered());
  // The task is held, not yet run to its end, so the busy state can be seen while the request is
  // pending.
  auto signingUp = model_->registerOrUnregister();
  EXPECT_TRUE(model_->busy());
  // A second press while the request runs sends nothing.
  EXPECT_TRUE(model_->registerOrUnregister().done());
  runTask(signingUp);
  EXPECT_FALSE(model_->busy());
  EXPECT_EQ(settings_.getEmail(), "pilot@example.com");
  EXPECT_TRUE(model_->registered());
  // A single recorded request proves that the second press never reached the relay.
  EXPECT_EQ(server_.requestsTo(LmfsInterface::kRegisterPath).size(), 1u);

  // With an e-mail stored, the same call takes the sign-off path, and success clears both the
  // stored address and the typed one.
  runTask(model_->registerOrUnregister());
  EXPECT_EQ(settings_.getEmail(), "");
  EXPECT_EQ(model_->email(), "");
  EXPECT_FALSE(model_->registered());
  EXPECT_EQ(server_.requestsTo(LmfsInterface::kUnregisterPath).size(), 1u);
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(OnBoardingModelTest, AFailedOrRefusedRequestKeepsThePageAndSaysWhy) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string toastPart;
  };
  // The three ways to fail are a well-formed refusal, an HTTP error and an unreadable body. The
  // angle brackets in the refusal check that the relay's text reaches the toast unescaped.
  const std::vector<Case> cases{
      {"refused", 200, R"({"returnStatus":false,"returnMessage":"Unknown <account>"})", "Unknown <account>"},
      {"server error", 500, "oops", "Registration failed: "},
      {"not JSON", 200, "<html>", "could not be read"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count of one below belongs to this request alone.
    toasts_.clear();
    relayAnswers(LmfsInterface::kRegisterPath, c.body, c.status);
    model_->setEmail("pilot@example.com");
    runTask(model_->registerOrUnregister());
    EXPECT_EQ(settings_.getEmail(), "") << c.name;
    EXPECT_FALSE(model_->registered()) << c.name;
    EXPECT_EQ(model_->email(), "pilot@example.com") << c.name;  // the field keeps what was typed
    ASSERT_EQ(toasts_.size(), 1u) << c.name;
    EXPECT_NE(toasts_[0].find(c.toastPart), std::string::npos) << c.name << ": " << toasts_[0];
  }

  // No relay set at all: nothing is sent, the reason is shown.
  toasts_.clear();
  runTask(settings_.setServiceHost(Service::Relay, ""));
  runTask(model_->registerOrUnregister());
  EXPECT_FALSE(model_->registered());
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_NE(toasts_[0].find(LmfsInterface::kRelayNotSet), std::string::npos) << toasts_[0];

  // Sign-off refused: the stored e-mail stays.
  runTask(settings_.setServiceHost(Service::Relay, server_.baseUrl()));
  // Storing an address directly puts the existing model in the registered state, so the next press
  // signs off without a sign-up first.
  runTask(settings_.setEmail("kept@example.com"));
  relayAnswers(LmfsInterface::kUnregisterPath, R"({"returnStatus":false,"returnMessage":"busy"})");
  toasts_.clear();
  runTask(model_->registerOrUnregister());
  EXPECT_EQ(settings_.getEmail(), "kept@example.com");
  ASSERT_EQ(toasts_.size(), 1u);
  EXPECT_EQ(toasts_[0], "Unregistration failed: busy");
}

TEST_F(OnBoardingModelTest, SigningLeavesTheEmailAloneAndARequestOutlivesItsPage) {
  model_->setEmail("typed@example.com");
  model_->sign();
  EXPECT_EQ(settings_.getEmail(), "") << "an e-mail the relay has not confirmed is not stored";

  relayAnswers(LmfsInterface::kRegisterPath, R"({"returnStatus":true})");
  auto request = model_->registerOrUnregister();
  // The pending request must not depend on the model. The settings and the server belong to the
  // fixture and live on, so the confirmed address is still stored.
  model_.reset();  // the page goes while the relay answers
  runTask(request);
  EXPECT_EQ(settings_.getEmail(), "typed@example.com");
  EXPECT_TRUE(toasts_.empty());
}

TEST(BuildVersion, TheVersionEntryOrUnknown) {
  struct Case {
    std::string yaml, want;
  };
  // Only a non-empty plain value under a top-level "version" key counts, and it is kept as text,
  // so 2.5 stays "2.5". A list, an empty value, a missing key or broken YAML gives "Unknown"
  // instead of an error.
  const std::vector<Case> cases{
      {"version: 0.1.0+1\n", "0.1.0+1"},
      {"name: x\nversion: 2.5\n", "2.5"},
      {"version:\n  - 1\n", "Unknown"},
      {"version: \"\"\n", "Unknown"},
      {"name: x\n", "Unknown"},
      {"- a\n- b\n", "Unknown"},
      {"version: [unclosed\n", "Unknown"},
      {"", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseBuildVersion(c.yaml), c.want) << c.yaml;

  char* dir = g_dir_make_tmp("version-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::filesystem::path file = std::filesystem::path(dir) / "build.yaml";
  g_free(dir);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(file) << "version: 3.1.4\n";
  EXPECT_EQ(runTask(readBuildVersion(file.string())), "3.1.4");
  // A file that does not exist gives the same fallback as one without a version.
  EXPECT_EQ(runTask(readBuildVersion((file.parent_path() / "missing.yaml").string())), "Unknown");
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace
}  // namespace brenmoor
