/*
 * Builds a swipeable row of pages with arrows, dots and a Done button, and keeps the widgets in
 * step with an OnBoardingModel. Input handlers call the model; its change notice runs refresh(),
 * which copies the model's state and the GPS flags of the shared storage back into the widgets.
 * The refreshing_ flag keeps those copies from being taken for user input. Page moves also go
 * through the model, which can refuse them. The model has to exist before the pages are built, and
 * the pages before the first refresh.
 */
#include "brenmoor/shell/onboarding_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <handy.h>

#include <filesystem>

#include "brenmoor/geo/unit_conversion.h"
#include "platform/log/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

constexpr int _pictureWidth = 350;
constexpr int _fullPictureWidth = 640;

// The closing lines quote the label of the sign button, "Tap here to sign", so this text and the
// label set in buildPages() have to change together.
const char* const _termsText =
    "** YOU MUST FULLY READ, AGREE TO, AND SIGN THIS AGREEMENT TO CONTINUE. **\n\n"
    "This is not an FAA certified GPS. This software is provided as it is, without warranty of any kind. "
    "You must assume that this software will fail when life or property are at risk. The authors of this "
    "software are not liable for any loss, damage or injury that comes from its use.\n\n"
    "** What Information We Collect **\n"
    "When you register with our online service, we keep the user name of your account and an e-mail address. "
    "We use them to register and verify your account, to send you notices about the service and to support you.\n\n"
    "** Sharing Your Personal Information **\n"
    "We do not sell your information, nor share it for marketing without your permission. We disclose it only "
    "when the law requires us to.\n\n"
    "** Security **\n"
    "We protect your information with generally accepted measures such as encryption and HTTPS. No method of "
    "transmission or storage is completely secure, so we cannot guarantee its security.\n\n"
    "** Enforcement **\n"
    "For any concern about your privacy, write to Olvenbury Inc. at the contact e-mail address given on its web "
    "site.\n\n"
    "** Register/Sign This Document **\n"
    "Do you agree to ALL the above Terms, Conditions, and Privacy Policy? By clicking \"Tap here to sign\" below, "
    "you agree to, and sign for ALL the above \"Terms, Conditions, and Privacy Policy\".";

const char* const _gpsText =
    "Connect this device to the Internet. Internet connection is required to download charts and weather. The "
    "connection may be turned off during the flight.\n\n\nMake sure you are in an area where GPS signals are "
    "strong.\n\nThe app uses the best possible GPS source available on this device.\n 1) You must provide the app "
    "with permissions to access the GPS.\n 2) You may connect your external GPS/ADS-B receiver to UDP port 4000, "
    "43211, or 49002.\n";

// Names the "Download" button of the same page; its label is set in buildPages().
const char* const _downloadText =
    "You must download Databases.\nPress the Download button below, then select Databases to show the download "
    "icon. Select any other maps you wish to download.\nPress the Start button on top right. Wait for the selected "
    "items to turn green.\nIf you exit the download screen before the downloading is complete, the downloads go on "
    "until they finish.";

// Makes a wrapped, left-aligned label. It is managed, so the container it is packed into owns it
// and callers must pack it. The 80-character limit keeps the lines readable on a wide window.
Gtk::Label* _text(const std::string& text, bool selectable = false) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);  // outside and fixed texts alike: plain, never markup
  label->set_line_wrap(true);
  label->set_xalign(0);
  label->set_max_width_chars(80);
  label->set_selectable(selectable);
  return label;
}

// Puts a switch between two captions, the left one for off and the right one for on. With icons
// true both strings are icon names, otherwise they are the words shown. The row and the captions
// are managed, while the middle widget stays the caller's own.
Gtk::Box* _switchRow(const std::string& left, Gtk::Widget& middle, const std::string& right, bool icons) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_halign(Gtk::ALIGN_CENTER);
  auto side = [icons](const std::string& what) -> Gtk::Widget* {
    if (icons) {
      auto* image = Gtk::make_managed<Gtk::Image>();
      image->set_from_icon_name(what, Gtk::ICON_SIZE_LARGE_TOOLBAR);
      return image;
    }
    return Gtk::make_managed<Gtk::Label>(what);
  };
  row->pack_start(*side(left), false, false);
  row->pack_start(middle, false, false);
  row->pack_start(*side(right), false, false);
  return row;
}

}  // namespace

OnBoardingScreen::OnBoardingScreen(ShellContext& context, bool overMainScreen)
    : context_(context), overMainScreen_(overMainScreen), root_(Gtk::ORIENTATION_VERTICAL), controls_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  Storage& storage = context_.storage;
  // The callbacks hold references to the shared storage and to this screen, so both have to
  // outlive the model's use of them. A units change puts a new UnitConversion in place instead of
  // altering the old one, so whoever still holds the old pointer keeps consistent values.
  model_ = std::make_unique<OnBoardingModel>(OnBoardingModel::Deps{
      storage.settings,
      [&storage](bool light) {
        // Without a theme notifier there is nobody to tell, and the choice is not passed on from
        // here.
        if (storage.themeNotifier) storage.themeNotifier->setValue(light ? AppTheme::light : AppTheme::dark);
      },
      [&storage](const std::string& system) { storage.units = std::make_shared<const UnitConversion>(system); },
      context_.relay,
      [this](const std::string& message) { platform::ui::showToast(root_, message); },
  });

  root_.get_style_context()->add_class("brenmoor-page");
  carousel_ = hdy_carousel_new();
  hdy_carousel_set_allow_mouse_drag(HDY_CAROUSEL(carousel_), TRUE);
  gtk_widget_set_vexpand(carousel_, TRUE);
  gtk_widget_set_hexpand(carousel_, TRUE);
  buildPages();
  // The C signal needs a plain function, so the lambda captures nothing and gets the screen
  // through the user data pointer. Connecting after buildPages() keeps anything emitted while the
  // pages are inserted away from the model.
  g_signal_connect(carousel_, "page-changed", G_CALLBACK(+[](HdyCarousel*, guint index, gpointer self) {
                     auto* screen = static_cast<OnBoardingScreen*>(self);
                     // A swipe has already moved the pager when this runs, so a refused page has
                     // to be undone by scrolling back to the terms. The test for index 0 avoids a
                     // scroll to the page already shown.
                     if (!screen->model_->setPage(static_cast<int>(index)) && index != 0) screen->scrollTo(0);
                   }),
                   this);
  // The box takes over the floating reference of the new carousel, which is why no unref appears
  // in the destructor.
  gtk_box_pack_start(GTK_BOX(root_.gobj()), carousel_, TRUE, TRUE, 0);

  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_tooltip_text("Back");
  forward_.set_image_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  forward_.set_tooltip_text("Next");
  done_.set_label("Done");
  done_.get_style_context()->add_class("brenmoor-primary-button");
  // Keeps the show_all() below from revealing these three; refresh() alone decides which of them
  // are visible.
  for (Gtk::Button* b : {&back_, &forward_, &done_}) b->set_no_show_all(true);
  // The arrows step from the model's page, not from the pager's position, which is fractional
  // during a move. On page 3 they ask for 2 or 4. No range is checked here; refresh() hides an
  // arrow when the model says it has no use.
  back_.signal_clicked().connect([this] { scrollTo(model_->page() - 1); });
  forward_.signal_clicked().connect([this] { scrollTo(model_->page() + 1); });
  done_.signal_clicked().connect([this] { onIntroEnd(); });
  dots_ = hdy_carousel_indicator_dots_new();
  hdy_carousel_indicator_dots_set_carousel(HDY_CAROUSEL_INDICATOR_DOTS(dots_), HDY_CAROUSEL(carousel_));
  gtk_widget_set_hexpand(dots_, TRUE);
  controls_.set_margin_start(12);
  controls_.set_margin_end(12);
  controls_.set_margin_bottom(12);
  controls_.pack_start(back_, false, false);
  gtk_box_pack_start(GTK_BOX(controls_.gobj()), dots_, TRUE, TRUE, 0);
  // Widgets packed at the end fill from the right edge inwards, so Done stands outermost and the
  // forward arrow to its left.
  controls_.pack_end(done_, false, false);
  controls_.pack_end(forward_, false, false);
  root_.pack_end(controls_, false, false);
  root_.show_all();

  // The listener reports only later changes, so the first state is drawn by an explicit call. It
  // follows show_all(), after which refresh() sets the visibility of the widgets that show_all()
  // skipped.
  modelListener_ = model_->changed().addListener([this] { refresh(); });
  refresh();
}

// Cuts both ways back into this object before its members go: first the model's notice, which
// would run refresh(), then the carousel handler, which holds a bare pointer to the screen. The
// carousel is still alive here, since root_ is destroyed only after this body.
OnBoardingScreen::~OnBoardingScreen() {
  modelListener_.reset();
  g_signal_handlers_disconnect_by_data(carousel_, this);
}

// The position is fractional while a page slides. Adding 0.5 and truncating gives the nearest
// page: 2.4 becomes 2 and 2.6 becomes 3.
int OnBoardingScreen::shownPage() const {
  return static_cast<int>(hdy_carousel_get_position(HDY_CAROUSEL(carousel_)) + 0.5);
}

// Appends one page to the pager and returns its inner column for the caller to fill. The index
// only chooses the array slots, while the place in the pager comes from the order of the calls, so
// pages must be added in the order 0, 1, 2 and so on.
Gtk::Box& OnBoardingScreen::addPage(int index, const std::string& title, const std::string& picture,
                                    bool fillPicture) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling, so long labels have to wrap to the window's width; a page that is too
  // tall scrolls vertically.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_hexpand(true);
  scroller->set_vexpand(true);
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  page->set_margin_top(24);
  page->set_margin_start(32);
  page->set_margin_end(32);
  page->set_margin_bottom(24);
  page->set_halign(Gtk::ALIGN_CENTER);
  auto* heading = Gtk::make_managed<Gtk::Label>();
  heading->set_text(title);
  heading->get_style_context()->add_class("title-1");
  heading->set_line_wrap(true);
  page->pack_start(*heading, false, false);
  // A page without a picture name, or an app without an assets folder, shows just its heading and
  // text.
  if (!picture.empty() && !context_.assetsDir.empty()) {
    const auto path = std::filesystem::path(context_.assetsDir) / "images" / picture;
    // With an error code, exists() returns false on a file system error instead of throwing, so
    // such a picture is skipped like a missing one.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      try {
        // The height of -1 with the aspect ratio kept lets the height follow the width: a 1280 by
        // 720 picture loaded at 640 becomes 640 by 360.
        auto pixbuf = Gdk::Pixbuf::create_from_file(path.string(), fillPicture ? _fullPictureWidth : _pictureWidth,
                                                    -1, true);
        page->pack_start(*Gtk::make_managed<Gtk::Image>(pixbuf), false, false);
      } catch (const Glib::Error& e) {
        // An unreadable picture is left out; the page's text still says everything.
        platform::log::warning("reading the picture " + picture + ": " + std::string(e.what()));
      }
    }
  }
  // A plain box cannot scroll by itself, so GTK wraps it in a viewport here. The pager's direct
  // child is the scroller, and that is the widget scrollTo() needs from pageRoots_.
  scroller->add(*page);
  hdy_carousel_insert(HDY_CAROUSEL(carousel_), GTK_WIDGET(scroller->gobj()), -1);
  pages_[index] = page;
  pageRoots_[index] = scroller;
  return *page;
}

// Creates the pages in pager order and connects their inputs. It needs model_ already set, because
// the e-mail entry is filled from it. Texts and states that can change are left to refresh().
void OnBoardingScreen::buildPages() {
  // 0: the terms.
  Gtk::Box& terms = addPage(0, "Sign the Terms of Use", "");
  terms.pack_start(*_text(_termsText), false, false);
  sign_.set_label("Tap here to sign");
  sign_.get_style_context()->add_class("brenmoor-primary-button");
  sign_.set_halign(Gtk::ALIGN_CENTER);
  // Only the model is told; the sentence below the button is written by refresh().
  sign_.signal_clicked().connect([this] { model_->sign(); });
  terms.pack_start(sign_, false, false);
  signedText_.set_line_wrap(true);
  terms.pack_start(signedText_, false, false);

  // 1: welcome and the theme.
  Gtk::Box& welcome = addPage(1, "Welcome to Tarlow!", "intro.png", true);
  welcome.pack_start(*_text("This introduction will show you the necessary steps to operate the app."), false, false);
  // This signal fires for a click and also when refresh() sets the switch. toggleTheme() takes no
  // value, so without the guard a mere correction of the switch would flip the theme again.
  theme_.property_active().signal_changed().connect([this] {
    if (!refreshing_) model_->toggleTheme();
  });
  // Off is the night side and on the light side, matching refresh(), which sets the switch from
  // lightMode().
  welcome.pack_start(*_switchRow("weather-clear-night-symbolic", theme_, "weather-clear-symbolic", true), false, false);

  // 2: Internet and GPS.
  Gtk::Box& gps = addPage(2, "Internet and GPS", "");
  gps.pack_start(*_text(_gpsText), false, false);
  gps.pack_start(gpsText_, false, false);
  gpsText_.set_xalign(0);
  gpsPermission_.set_label("GPS Permissions");
  gpsPermission_.set_halign(Gtk::ALIGN_CENTER);
  // Hidden until refresh() finds the matching GPS flag set; the same holds for the next button.
  gpsPermission_.set_no_show_all(true);
  gpsPermission_.signal_clicked().connect([this] {
    // The desktop service is optional. When none was supplied, the click does nothing.
    if (context_.openAppLocationPermissions) context_.openAppLocationPermissions();
  });
  enableGps_.set_label("Enable GPS");
  enableGps_.set_halign(Gtk::ALIGN_CENTER);
  enableGps_.set_no_show_all(true);
  enableGps_.signal_clicked().connect([this] {
    if (context_.openLocationSettings) context_.openLocationSettings();
  });
  gps.pack_start(gpsPermission_, false, false);
  gps.pack_start(enableGps_, false, false);

  // 3: units.
  Gtk::Box& units = addPage(3, "Units", "");
  units.pack_start(*_text("Select your preferred distance, speed, and elevation units"), false, false);
  // Passes the switch's state instead of toggling. On means the right-hand caption, nautical miles
  // and knots.
  units_.property_active().signal_changed().connect([this] {
    if (!refreshing_) model_->setMaritime(units_.get_active());
  });
  units.pack_start(*_switchRow("SM/MPH/Feet", units_, "NM/Knots/Feet", false), false, false);

  // 4: databases and maps.
  Gtk::Box& download = addPage(4, "Databases and Aviation Maps", "download.png");
  download.pack_start(*_text(_downloadText), false, false);
  download_.set_label("Download");
  download_.set_halign(Gtk::ALIGN_CENTER);
  download_.signal_clicked().connect([this] {
    // push() gives a task that nothing here waits for; the text tells detach() what the task was
    // for.
    if (context_.navigator) platform::detach(context_.navigator->push("/download"), "the download screen");
  });
  download.pack_start(download_, false, false);

  // 5, 6: warnings and layers.
  addPage(5, "Keep Warnings in Check", "warning.png")
      .pack_start(*_text("Any time you see this red warning icon in the app, click on it for troubleshooting. The app "
                         "may not work properly when this icon is visible."),
                  false, false);
  addPage(6, "Turn off the Layers", "layers.png")
      .pack_start(*_text("For optimum app performance, turn off unused layers."), false, false);

  // 7: flight plans.
  Gtk::Box& plans = addPage(7, "File Flight Plans", "");
  plans.pack_start(*_text("Registering with Olvenbury Inc. here is optional. It lets you file flight plans with the "
                          "FAA's flight service from this app. Register with the same e-mail that you use as your "
                          "account at the flight service."),
                   false, false);
  const std::string site = shell_links::kFlightServiceSite;
  auto* emailLabel = _text((site.empty() ? std::string("Flight service") : site) + " Username / Email");
  plans.pack_start(*emailLabel, false, false);
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  // Filled before the handler is connected, so the model's own address is not sent back to it as
  // an edit.
  email_.set_text(model_->email());
  email_.signal_changed().connect([this] {
    if (!refreshing_) model_->setEmail(email_.get_text());
  });
  plans.pack_start(email_, false, false);
  auto* registerRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  registerRow->set_halign(Gtk::ALIGN_CENTER);
  // One button serves both directions; refresh() words it by registered() and disables it while a
  // request is busy.
  register_.signal_clicked().connect(
      [this] { platform::detach(model_->registerOrUnregister(), "registering with the relay"); });
  spinner_.set_no_show_all(true);
  registerRow->pack_start(register_, false, false);
  registerRow->pack_start(spinner_, false, false);
  plans.pack_start(*registerRow, false, false);

  // 8: the forum.
  Gtk::Box& forum = addPage(8, "Join the Forum", "forum.png");
  const std::string forumUrl = shell_links::kForum;
  // This label alone is selectable, so that the address in it can be copied.
  forum.pack_start(*_text("For 24/7 help, join our forum" + (forumUrl.empty() ? std::string() : " " + forumUrl), true),
                   false, false);
  join_.set_label("Join");
  join_.set_halign(Gtk::ALIGN_CENTER);
  // The address is captured by value because the local string ends with buildPages(), long before
  // a click. An empty address gives a toast instead of a browser call.
  join_.signal_clicked().connect([this, forumUrl] {
    if (forumUrl.empty()) {
      platform::ui::showToast(root_, shell_links::kNotSet);
    } else if (context_.openUrl) {
      context_.openUrl(forumUrl);
    }
  });
  forum.pack_start(join_, false, false);
}

// Rewrites every changeable widget, whatever it was that changed. GTK runs the change handlers
// inside the setters, so the flag must stay up from the first setter to the last.
void OnBoardingScreen::refresh() {
  refreshing_ = true;
  const bool frozen = model_->frozen();
  // Stops swiping while the model is frozen; the arrows follow their own model answers below.
  hdy_carousel_set_interactive(HDY_CAROUSEL(carousel_), !frozen);
  gtk_widget_set_sensitive(dots_, !frozen);
  back_.set_visible(model_->showBack());
  forward_.set_visible(model_->showForward());
  done_.set_visible(model_->showDone());

  signedText_.set_text(model_->isSigned()
                           ? "You have signed this document. Please continue on to the next screen."
                           : "You have not signed this document.");
  // The switches are written only when they differ from the model, so a click that the model has
  // already taken in causes no further change.
  if (theme_.get_active() != model_->lightMode()) theme_.set_active(model_->lightMode());
  if (units_.get_active() != model_->maritime()) units_.set_active(model_->maritime());

  const Storage& storage = context_.storage;
  // The line break is there in each case, so the label keeps two lines. With only the GPS disabled
  // the text is an empty line followed by the second sentence.
  gpsText_.set_text(std::string(storage.gpsPermissionDenied ? "Make sure the app has permissions to use this "
                                                              "device's GPS."
                                                            : "") +
                    "\n" + (storage.gpsDisabled ? "Make sure the GPS is enabled on this device." : ""));
  gpsPermission_.set_visible(storage.gpsPermissionDenied);
  enableGps_.set_visible(storage.gpsDisabled);
  // hasRoute() is also false without a navigator, so the button is usable only when its click can
  // lead somewhere.
  download_.set_sensitive(context_.hasRoute("/download"));

  // Text that already matches is left alone, along with the cursor of a user who is typing.
  if (email_.get_text() != model_->email()) email_.set_text(model_->email());
  register_.set_label(model_->registered() ? "Unregister" : "Register");
  register_.set_sensitive(!model_->busy());
  spinner_.set_visible(model_->busy());
  spinner_.property_active() = model_->busy();
  refreshing_ = false;
}

// Asks the model first and then scrolls to the page the model reports, not to the number
// requested, so the pager follows the model after a refusal too. The page must lie between 0 and
// kPageCount - 1, as it indexes pageRoots_.
void OnBoardingScreen::scrollTo(int page) {
  if (!model_->setPage(page)) page = OnBoardingModel::kTermsPage;
  if (Gtk::Widget* target = pageRoots_[model_->page()]) {
    hdy_carousel_scroll_to(HDY_CAROUSEL(carousel_), target->gobj());
  }
}

// The model decides whether the introduction may end; on a refusal the screen stays. Over the main
// screen one pop is enough, since that screen is still underneath.
void OnBoardingScreen::onIntroEnd() {
  if (!model_->finish()) return;
  if (!context_.navigator) return;
  if (overMainScreen_) {
    context_.navigator->pop();
  } else {
    // "/" builds the main screen now that the introduction has been seen.
    platform::detach(context_.navigator->replace("/"), "the main screen");
  }
}

}  // namespace brenmoor
