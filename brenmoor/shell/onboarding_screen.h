#pragma once
// The first-run introduction: nine pages in a pager, frozen on the terms until they are signed.
// The rules live in OnBoardingModel; this screen shows them and passes the user's input on.
// Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>

#include <array>
#include <memory>
#include <string>

#include "brenmoor/shell/onboarding_model.h"
#include "brenmoor/shell/shell_context.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class OnBoardingScreen : public platform::ui::Screen {
 public:
  // overMainScreen: opened on top of the main screen (the issues drawer's "Sign Terms of Use"), so
  // the end of the introduction goes back to it instead of building a second main screen.
  explicit OnBoardingScreen(ShellContext& context, bool overMainScreen = false);
  ~OnBoardingScreen() override;

  Gtk::Widget& widget() override { return root_; }

  OnBoardingModel& model() { return *model_; }
  // The pager's page as shown.
  int shownPage() const;

  // What the tests drive.
  Gtk::Button& signButton() { return sign_; }
  Gtk::Label& signedLabel() { return signedText_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Button& forwardButton() { return forward_; }
  Gtk::Button& doneButton() { return done_; }
  Gtk::Switch& themeSwitch() { return theme_; }
  Gtk::Switch& unitsSwitch() { return units_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Button& registerButton() { return register_; }
  Gtk::Spinner& spinner() { return spinner_; }
  Gtk::Label& gpsText() { return gpsText_; }
  Gtk::Button& gpsPermissionButton() { return gpsPermission_; }
  Gtk::Button& enableGpsButton() { return enableGps_; }
  Gtk::Button& downloadButton() { return download_; }
  GtkWidget* pager() const { return carousel_; }

 private:
  Gtk::Box& addPage(int index, const std::string& title, const std::string& picture, bool fillPicture = false);
  void buildPages();
  void refresh();
  void scrollTo(int page);
  void onIntroEnd();

  ShellContext& context_;
  const bool overMainScreen_;
  std::unique_ptr<OnBoardingModel> model_;
  platform::ListenerHandle modelListener_;
  bool refreshing_ = false;

  Gtk::Box root_;
  GtkWidget* carousel_ = nullptr;  // owned by root_
  GtkWidget* dots_ = nullptr;      // owned by root_
  std::array<Gtk::Box*, OnBoardingModel::kPageCount> pages_{};
  std::array<Gtk::Widget*, OnBoardingModel::kPageCount> pageRoots_{};  // the pager's children
  Gtk::Box controls_;
  Gtk::Button back_;
  Gtk::Button forward_;
  Gtk::Button done_;

  Gtk::Button sign_;
  Gtk::Label signedText_;
  Gtk::Switch theme_;
  Gtk::Label gpsText_;
  Gtk::Button gpsPermission_;
  Gtk::Button enableGps_;
  Gtk::Switch units_;
  Gtk::Button download_;
  Gtk::Entry email_;
  Gtk::Button register_;
  Gtk::Spinner spinner_;
  Gtk::Button join_;
};

}  // namespace brenmoor
