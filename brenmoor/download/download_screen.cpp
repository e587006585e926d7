/*
 * Shows the chart catalogue as GTK widgets and turns clicks into calls on DownloadScreenState. The
 * constructor builds the rows, hooks up onChartRead and only then starts the reads, whose results
 * come back through that callback and redraw one row and the category titles. While a job runs,
 * its chart's progress value drives the row through a listener, and reaching 100 starts a fresh
 * read. Rows and state share the same Chart objects, so a redraw just copies the chart's present
 * values into the widgets. The picture of the regions is a second layer over the page.
 */
#include "brenmoor/download/download_screen.h"

#include <gdkmm/general.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/log/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

constexpr const char* kGreyClass = "brenmoor-chart-grey";
constexpr const char* kGreenClass = "brenmoor-chart-green";
constexpr const char* kRedClass = "brenmoor-chart-red";
constexpr const char* kInfoIcon = "dialog-information-symbolic";
constexpr int kRingSize = 36;
constexpr int kCloseSize = 36;

// Matches exact colour values and falls back to grey. A further colour needs its class here, a
// rule in installColours() and a removal in setColour().
const char* colourClass(std::uint32_t argb) {
  if (argb == kChartGreen) return kGreenClass;
  if (argb == kChartRed) return kRedClass;
  return kGreyClass;
}

// The catalogue's colours, once for the whole display.
void installColours() {
  // The static's initialiser runs on the first call only, so later screens add no second provider.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    auto rule = [](const char* cls, std::uint32_t argb) {
      return std::string(".") + cls + " { color: " + platform::ui::Rgba::fromArgb(argb).css() + "; }\n";
    };
    p->load_from_data(rule(kGreyClass, kChartGrey) + rule(kGreenClass, kChartGreen) + rule(kRedClass, kChartRed) +
                      ".brenmoor-regions { background-color: black; }\n"
                      ".brenmoor-regions button { color: white; }\n");
    // Without a default screen the rules go nowhere, and a later call does not try again.
    if (auto screen = Gdk::Screen::get_default()) {
      // One step above application priority, so these rules win over sheets added at that
      // priority.
      Gtk::StyleContext::add_provider_for_screen(screen, p, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
    return p;
  }();
  (void)provider;
}

// The old classes go first because style classes add up: with two of them on a widget, the order
// of the rules in the sheet would choose the colour, not the latest call.
void setColour(Gtk::Widget& widget, std::uint32_t argb) {
  auto style = widget.get_style_context();
  for (const char* cls : {kGreyClass, kGreenClass, kRedClass}) style->remove_class(cls);
  style->add_class(colourClass(argb));
}

// The question icon breaks out to the last return, which also serves a value outside the enum.
const char* iconName(ChartIcon icon) {
  switch (icon) {
    case ChartIcon::download:
      return "folder-download-symbolic";
    case ChartIcon::check:
      return "object-select-symbolic";
    case ChartIcon::remove:
      return "user-trash-full-symbolic";
    case ChartIcon::question:
      break;
  }
  return "dialog-question-symbolic";
}

void paintRing(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double fraction, std::uint32_t argb) {
  const double r = std::min(w, h) / 2 - 3;
  const auto c = platform::ui::Rgba::fromArgb(argb);
  cr->set_line_width(4);
  cr->set_source_rgba(c.r, c.g, c.b, 0.2);
  cr->arc(w / 2, h / 2, r, 0, 2 * std::numbers::pi);
  cr->stroke();
  if (fraction <= 0) return;
  cr->set_source_rgba(c.r, c.g, c.b, 1);
  // Cairo measures angles clockwise on screen from three o'clock, so a quarter turn back starts
  // the arc at the top. A fraction of 0.25 ends at angle 0, on the right.
  const double top = -std::numbers::pi / 2;
  cr->arc(w / 2, h / 2, r, top, top + 2 * std::numbers::pi * fraction);
  cr->stroke();
}

}  // namespace

DownloadRow::DownloadRow(std::shared_ptr<Chart> chart) : chart_(std::move(chart)) {
  title_.set_xalign(0);
  subtitle_.set_xalign(0);
  subtitle_.get_style_context()->add_class("brenmoor-secondary");
  texts_.pack_start(title_, false, false);
  texts_.pack_start(subtitle_, false, false);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  ring_.set_size_request(kRingSize, kRingSize);
  // The painter reads the fraction and the colour when it draws, so rebuild() only has to store
  // the new fraction and ask for a repaint.
  ring_.setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    paintRing(cr, w, h, fraction_, chart_->color);
  });
  stop_.set_image_from_icon_name("media-playback-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  stop_.set_relief(Gtk::RELIEF_NONE);
  stop_.get_style_context()->add_class("circular");
  stop_.set_tooltip_text("Stop");
  stop_.set_halign(Gtk::ALIGN_CENTER);
  stop_.set_valign(Gtk::ALIGN_CENTER);
  // Keeps the screen's show_all() from revealing the button on idle rows; rebuild() alone decides
  // whether it shows.
  stop_.set_no_show_all(true);
  stop_.signal_clicked().connect([this] {
    // Tested at the click, since the item may have no job by then.
    if (chart_->download) chart_->download->stop();
  });
  trailing_.add(ring_);
  trailing_.add_overlay(stop_);
  trailing_.set_valign(Gtk::ALIGN_CENTER);
  tapBox_.pack_start(icon_, false, false);
  tapBox_.pack_start(texts_, true, true);
  tap_.add(tapBox_);
  tap_.set_relief(Gtk::RELIEF_NONE);
  box_.set_margin_start(8);
  box_.set_margin_end(16);
  box_.set_margin_top(2);
  box_.set_margin_bottom(2);
  box_.pack_start(tap_, true, true);
  box_.pack_end(trailing_, false, false);
  add(box_);
  set_activatable(false);
  rebuild();
}

// Copies everything from the chart and keeps no older values, so it can be called after any
// change, in any order.
void DownloadRow::rebuild() {
  const Chart& c = *chart_;
  icon_.set_from_icon_name(iconName(c.icon), Gtk::ICON_SIZE_LARGE_TOOLBAR);
  setColour(icon_, c.color);
  title_.set_text(c.name);
  subtitle_.set_text(c.subtitle);
  setColour(subtitle_, c.color);
  const int progress = c.progress.value();
  // Progress 45 gives 0.45; a value below 0 or above 100 is held at an empty or a full ring.
  fraction_ = std::clamp(progress / 100.0, 0.0, 1.0);
  ring_.repaint();
  // Shown from 1 to 99 only. A finished job's progress goes back to 0, which hides the button
  // again.
  stop_.set_visible(progress >= 1 && progress < 100);
  // A running item takes no taps; its stop button, beside the tap area, stays usable.
  tap_.set_sensitive(c.enabled);
}

// The state keeps references to the manager and the catalogue, so both must outlive the screen.
// The rows and the callback have to be in place before initState(), or a finished read would find
// nothing to redraw.
DownloadScreen::DownloadScreen(DownloadManager& manager, std::string assetsDir,
                               const DownloadScreenState::Categories& categories)
    : state_(manager, categories), assetsDir_(std::move(assetsDir)) {
  installColours();
  build();
  state_.onChartRead = [this](const Chart& chart) {
    if (auto* r = row(chart.filename)) r->rebuild();
    rebuildCategories();
  };
  state_.initState();
}

// The callback and the listeners hold pointers to this screen and its rows, while the charts are
// shared and can live longer. They are cut off here, before any member is destroyed.
DownloadScreen::~DownloadScreen() {
  state_.onChartRead = nullptr;
  state_.dispose();
  progress_.clear();
}

// Runs once, from the constructor. The page goes into the root overlay first and the regions layer
// is added above it.
void DownloadScreen::build() {
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_tooltip_text("Back");
  back_.signal_clicked().connect([this] {
    if (navigator()) navigator()->back();
  });
  title_.set_text(DownloadScreenState::kTitle);
  title_.get_style_context()->add_class("title-3");
  info_.set_image_from_icon_name(kInfoIcon, Gtk::ICON_SIZE_BUTTON);
  info_.set_relief(Gtk::RELIEF_NONE);
  info_.set_tooltip_text("Regions");
  info_.signal_clicked().connect([this] { showMap(); });
  start_.set_label(DownloadScreenState::kStart);
  start_.signal_clicked().connect([this] { start(); });
  bar_.set_margin_start(8);
  bar_.set_margin_end(8);
  bar_.set_margin_top(6);
  bar_.set_margin_bottom(6);
  bar_.pack_start(back_, false, false);
  bar_.pack_start(title_, false, false);
  bar_.pack_start(info_, false, false);
  bar_.pack_end(start_, false, false);
  page_.pack_start(bar_, false, false);

  notice_.set_line_wrap(true);
  notice_.set_xalign(0);
  notice_.set_margin_start(16);
  notice_.set_margin_end(16);
  notice_.set_margin_bottom(6);
  notice_.get_style_context()->add_class(kRedClass);
  // Without this, show_all() at the end would show an empty notice.
  notice_.set_no_show_all(true);
  const std::string notice = state_.serverNotice();
  notice_.set_text(notice);
  notice_.set_visible(!notice.empty());
  page_.pack_start(notice_, false, false);

  for (const auto& category : state_.categories()) {
    Category c;
    c.category = category;
    c.title = std::make_unique<Gtk::Label>(category->name);
    c.expander = std::make_unique<Gtk::Expander>();
    c.expander->set_label_widget(*c.title);
    c.expander->set_margin_start(8);
    c.expander->set_margin_end(8);
    c.expander->set_margin_top(4);
    c.rows = std::make_unique<Gtk::ListBox>();
    c.rows->set_selection_mode(Gtk::SELECTION_NONE);
    for (const auto& chart : category->charts) {
      // Done before this row's listener exists, so the reset starts no read here; initState()
      // reads the item anyway.
      if (chart->progress.value() >= 100) chart->progress.setValue(0);  // a job that ended while away
      auto r = std::make_unique<DownloadRow>(chart);
      // The row stays at this address when its unique_ptr moves into rows_, so the lambdas below
      // may keep the plain pointer. File names must be unique in the catalogue, because a second
      // row under the same name would replace and destroy the first.
      DownloadRow* raw = r.get();
      raw->tapArea().signal_clicked().connect([raw] {
        // The button's sensitivity dates from the last rebuild(), so the flag is asked again at
        // the tap.
        if (!raw->chart()->enabled) return;
        DownloadScreenState::chartTouched(*raw->chart());
        raw->rebuild();
      });
      // At 100 the value goes back to 0 before the read starts, so another call of this listener
      // finds less than 100 and starts no second read. The row is redrawn now with the old state
      // and again through onChartRead.
      progress_.push_back(chart->progress.addListener([this, raw] {
        const auto& item = raw->chart();
        if (item->progress.value() >= 100) {
          // A finished job: the row shows the item's state anew.
          item->progress.setValue(0);
          platform::detach(state_.getChartStateFromLocal(item), "reading the state of " + item->filename);
        }
        raw->rebuild();
      }));
      // Has to come before the move below, which leaves r empty.
      c.rows->append(*r);
      rows_[chart->filename] = std::move(r);
    }
    c.expander->add(*c.rows);
    list_.pack_start(*c.expander, false, false);
    categories_.push_back(std::move(c));
  }
  rebuildCategories();
  list_.set_margin_bottom(72);  // the cycle button never hides the last row
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  scroll_.set_vexpand(true);
  body_.add(scroll_);
  cycle_.set_label(DownloadScreenState::kThisCycle);
  cycle_.set_halign(Gtk::ALIGN_END);
  cycle_.set_valign(Gtk::ALIGN_END);
  cycle_.set_margin_end(16);
  cycle_.set_margin_bottom(16);
  cycle_.signal_clicked().connect([this] { flipCycle(); });
  body_.add_overlay(cycle_);
  page_.pack_start(body_, true, true);
  root_.add(page_);

  regions_.get_style_context()->add_class("brenmoor-regions");
  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_DIALOG);
  // The pixel size overrides the named icon size. get_image() returns a plain widget, hence the
  // cast.
  if (auto* image = dynamic_cast<Gtk::Image*>(close_.get_image())) image->set_pixel_size(kCloseSize);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text("Close");
  close_.set_halign(Gtk::ALIGN_END);
  close_.set_valign(Gtk::ALIGN_START);
  close_.set_margin_top(8);
  close_.set_margin_end(8);
  close_.signal_clicked().connect([this] { hideMap(); });
  // The picture fitted whole into the view, centred; the view zooms and pans it.
  regionsView_.setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    if (!regionsPicture_) return;
    const double pw = regionsPicture_->get_width();
    const double ph = regionsPicture_->get_height();
    // The smaller ratio makes the whole picture fit: 2000 by 1000 in a view of 800 by 600 gives
    // 0.4, so it is drawn 800 by 400 with 100 free above and below.
    const double s = std::min(w / pw, h / ph);
    // Shifted before scaling, so the offset counts in view units and not in picture pixels.
    cr->translate((w - pw * s) / 2, (h - ph * s) / 2);
    cr->scale(s, s);
    Gdk::Cairo::set_source_pixbuf(cr, regionsPicture_, 0, 0);
    cr->paint();
  });
  regionsBox_.add(regionsView_);
  regionsBox_.add_overlay(close_);
  regions_.add(regionsBox_);
  // Keeps the layer and its contents out of the show_all() below, which is why showMap() shows the
  // contents itself.
  regions_.set_no_show_all(true);
  root_.add_overlay(regions_);
  root_.show_all();
}

Gtk::Expander* DownloadScreen::category(const std::string& name) {
  for (auto& c : categories_) {
    if (c.category->name == name) return c.expander.get();
  }
  return nullptr;
}

DownloadRow* DownloadScreen::row(const std::string& filename) {
  auto found = rows_.find(filename);
  return found == rows_.end() ? nullptr : found->second.get();
}

// One item's new state can change its category's colour, so the titles are coloured again after
// each read.
void DownloadScreen::rebuildCategories() {
  for (auto& c : categories_) setColour(*c.title, c.category->color);
}

// The server setting is read again here, so the notice follows a change made since the screen was
// built. The rows are redrawn after the jobs were handed over, as that may have changed their
// items.
void DownloadScreen::start() {
  const std::string notice = state_.serverNotice();
  notice_.set_text(notice);
  notice_.set_visible(!notice.empty());
  const std::string toast = state_.start();
  for (auto& [name, r] : rows_) r->rebuild();
  platform::ui::showToast(root_, toast, kInfoIcon);
}

// The label names the cycle now chosen, not the one a tap would bring. The choice is read at
// Start, so jobs already begun keep theirs.
void DownloadScreen::flipCycle() {
  state_.nextCycle = !state_.nextCycle;
  cycle_.set_label(state_.nextCycle ? DownloadScreenState::kNextCycle : DownloadScreenState::kThisCycle);
}

// The picture is read at the first opening and kept. A failed read leaves it empty, so the next
// tap tries again.
void DownloadScreen::showMap() {
  if (!regionsPicture_) {
    const std::string path = (std::filesystem::path(assetsDir_) / "images" / "regions.jpeg").string();
    try {
      regionsPicture_ = Gdk::Pixbuf::create_from_file(path);
    } catch (const Glib::Error& e) {
      platform::log::warning("reading the regions picture: " + std::string(e.what()));
      platform::ui::showToast(root_, "The picture of the regions cannot be shown", kInfoIcon);
      return;
    }
  }
  // Each opening starts from the whole picture, whatever zoom the last one ended with.
  regionsView_.resetZoom();
  regionsBox_.show_all();
  regions_.show();
}

void DownloadScreen::hideMap() { regions_.hide(); }

// True means that this step back was used up by closing the picture; false leaves it to the
// caller.
bool DownloadScreen::onBack() {
  if (!regions_.get_visible()) return false;
  hideMap();
  return true;
}

}  // namespace brenmoor
