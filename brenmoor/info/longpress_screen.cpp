/*
 * Shows one place with its actions, neighbours and tabs, and rebuilds the whole body whenever a
 * read of that place finishes. The constructor takes the destination list and calls build(), which
 * starts the loader; its answer lands in shown_, and makeContent() then builds the widgets for the
 * selected tab. Selecting a tab goes through build() again, so the place is read anew while the
 * old content stays visible. The widget pointers kept in members point into the current body and
 * must be reset or replaced before setBody() destroys it. Tokens from alive_ and notamAlive_ keep
 * late answers from reaching a newer body.
 */
#include "brenmoor/info/longpress_screen.h"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <pangomm/attrlist.h>

#include <cmath>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/nav.h"
#include "brenmoor/info/runway_painter.h"
#include "brenmoor/plan/waypoint.h"
#include "brenmoor/shell/main_screen.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/notam_cache.h"
#include "brenmoor/weather/sounding.h"
#include "brenmoor/weather/sounding_view.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/time_segment_pie_chart_widget.h"
#include "brenmoor/weather/winds_aloft.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/log/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/share_box.h"
#include "platform/ui/toast.h"
#include "platform/ui/zoom_pan_view.h"

namespace brenmoor {

namespace {

constexpr int kDividerFontSize = 10;
// Shares are weights among the parts of the body. With a Nearby row they add up to 1 + 1 + 10 + 1
// = 13, ten of them for the tab's content; the dividers are added with share 0.
constexpr int kContentShares = 10;
constexpr int kRowShares = 1;
constexpr int kMetarIconSize = 32;
constexpr double kFrequencyLabelWidth = Airport::kFrequencyLabelWidth;

const platform::ui::Palette& _palette(const Storage& storage) {
  // Without a theme notifier the dark palette is used.
  const bool light = storage.themeNotifier && storage.themeNotifier->value() == AppTheme::light;
  return platform::ui::Palette::of(light ? platform::ui::Brightness::Light : platform::ui::Brightness::Dark);
}

Pango::AttrList _textAttributes(int pixelSize, bool bold) {
  Pango::AttrList attrs;
  // Pango counts absolute sizes in units of 1/PANGO_SCALE of a pixel, so 10 pixels become 10 *
  // 1024 = 10240.
  auto size = Pango::Attribute::create_attr_size_absolute(pixelSize * PANGO_SCALE);
  attrs.insert(size);
  if (bold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attrs.insert(weight);
  }
  return attrs;
}

// A label of plain text, start-aligned.
Gtk::Label* _label(const std::string& text, bool bold = false, bool wrap = true) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  // set_text() takes the string literally, so a "<" or "&" in a raw report is displayed and not
  // parsed as markup.
  label->set_text(text);
  label->set_xalign(0);
  label->set_yalign(0);
  label->set_line_wrap(wrap);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (bold) {
    Pango::AttrList attrs;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attrs.insert(weight);
    label->set_attributes(attrs);
  }
  return label;
}

Gtk::ScrolledWindow* _scrolled(Gtk::Widget& child, bool sideways) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Only one axis scrolls. With the horizontal policy at NEVER the child is held to the available
  // width, which is what makes long labels wrap; a sideways row keeps its full height in the same
  // way.
  if (sideways) {
    scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  } else {
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  }
  scroll->add(child);
  return scroll;
}

// A line across with a small label in it, its parts 1 : 16 around the label.
Gtk::Widget* _divider(const std::string& text, Gtk::Label** labelOut = nullptr) {
  auto* row = Gtk::make_managed<platform::ui::ShareBox>(Gtk::ORIENTATION_HORIZONTAL);
  auto* before = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  auto* after = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  before->set_valign(Gtk::ALIGN_CENTER);
  after->set_valign(Gtk::ALIGN_CENTER);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  auto attrs = _textAttributes(kDividerFontSize, false);
  label->set_attributes(attrs);
  row->add(*before, 1);
  row->add(*label, 0);
  row->add(*after, 16);
  // The row owns the label, so the pointer handed out is valid only as long as the row exists.
  if (labelOut) *labelOut = label;
  return row;
}

// A row of flat text buttons that scrolls sideways.
Gtk::Box* _buttonRow(Gtk::Widget** scrollOut, bool alignEnd) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // The alignment shows only while the buttons are narrower than the view; once they are wider,
  // the row scrolls. The caller gets both widgets: the box to fill with buttons, and the scroller
  // to put into the body.
  box->set_halign(alignEnd ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  box->set_valign(Gtk::ALIGN_CENTER);
  *scrollOut = _scrolled(*box, true);
  return box;
}

Gtk::Button* _textButton(Gtk::Box& row, const std::string& label, std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->set_relief(Gtk::RELIEF_NONE);
  button->signal_clicked().connect(std::move(action));
  row.pack_start(*button, false, false);
  return button;
}

}  // namespace

LongPressScreen::LongPressScreen(Storage& storage, const std::any& args, Loader loader)
    : storage_(storage), loader_(std::move(loader)) {
  // The pointer form of any_cast gives null for an argument of another type instead of throwing,
  // so a wrong argument ends in the same "no place" message as an empty list.
  if (const auto* list = std::any_cast<DestinationList>(&args)) destinations_ = *list;
  // Later code dereferences the first entry and its neighbours without a null check, so null
  // entries have to go before the list is tested for being empty.
  std::erase(destinations_, nullptr);
  if (!loader_) loader_ = &LongPressFuture::getAll;

  root_.get_style_context()->add_class("brenmoor-page");
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_tooltip_text("Back");
  back_.set_valign(Gtk::ALIGN_CENTER);
  back_.signal_clicked().connect([this] { close(); });
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_lines(2);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_hexpand(true);
  auto titleAttrs = _textAttributes(titleSize_, true);
  title_.set_attributes(titleAttrs);
  // The width is known only once the title has been allocated, and it changes with the window, so
  // the font size is fitted from this signal.
  title_.signal_size_allocate().connect([this](Gtk::Allocation& a) { fitTitle(a.get_width()); });
  header_.set_border_width(4);
  header_.pack_start(back_, false, false);
  header_.pack_start(title_, true, true);
  root_.pack_start(header_, false, false);
  root_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  holder_.set_vexpand(true);
  root_.pack_start(holder_, true, true);
  root_.show_all();

  if (destinations_.empty()) {
    platform::log::warning("the point information screen was opened without a place");
    failed_ = true;
    showStatus("There is no place to show.", false);
    return;
  }
  build();
}

LongPressScreen::~LongPressScreen() = default;

void LongPressScreen::build() {
  // Each read fills a loader of its own. shown_ keeps the previous complete answer until the new
  // one has arrived, so the screen does not mix fields of two reads.
  auto loader = std::make_shared<LongPressFuture>(destinations_.front());
  auto load = loader_(loader);
  // Taking a new token makes the tokens of earlier reads stale. If two tabs are chosen quickly,
  // the first read may finish last and is then ignored.
  auto latest = alive_.next();
  // The spinner appears only for the first read. On later reads the present content stays, and
  // after a failure its message stays until a read succeeds.
  if (!shown_ && !failed_) showStatus("Reading " + destinations_.front()->locationID + " …", true);
  // The callback holds a copy of the task because it fetches the result from it; get() rethrows a
  // failure of the read, which is logged and leaves done null.
  load.onDone([this, latest, load] {
    if (!latest.current()) {
      platform::log::debug("point information: a read that a newer one overtook, or that ended after the "
                           "screen closed, is dropped");
      return;
    }
    std::shared_ptr<LongPressFuture> done;
    try {
      done = load.get();
    } catch (const std::exception&) {
      platform::log::exception("reading the place of the point information screen", std::current_exception(), true);
    }
    if (!done || !done->destination) {
      // What was shown stays; with nothing shown yet the screen says so.
      if (!shown_) {
        failed_ = true;
        showStatus("The information of this place could not be read.", false);
      }
      return;
    }
    // shown_ has to be set before makeContent(), which takes the place, the VORs and the airspace
    // from it.
    shown_ = std::move(done);
    failed_ = false;
    makeContent();
  });
}

void LongPressScreen::showStatus(const std::string& text, bool busy) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  if (busy) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->start();
    box->pack_start(*spinner, false, false);
  }
  status_ = _label(text);
  status_->set_xalign(0.5);
  box->pack_start(*status_, false, false);
  // These pointers refer to widgets inside the old body, which setBody() destroys below. Clearing
  // them first makes the lookup methods answer null or an empty text while a status is displayed.
  tabContent_ = nullptr;
  tabLine_ = nullptr;
  actions_.clear();
  nearby_.clear();
  tabs_.clear();
  setBody(box);
}

void LongPressScreen::setBody(Gtk::Widget* body) {
  if (body_) holder_.remove(*body_);  // managed: removing it destroys it
  body_ = body;
  body_->set_vexpand(true);
  holder_.pack_start(*body_, true, true);
  body_->show_all();
}

std::string LongPressScreen::statusText() const { return status_ ? std::string(status_->get_text()) : std::string(); }

void LongPressScreen::makeContent() {
  const DestinationPtr place = shown_->destination;
  // Null for a place that is not an airport. This one cast decides the Plates button, the AD,
  // METAR and NOTAM tabs and the NOTAM request.
  const auto airport = std::dynamic_pointer_cast<AirportDestination>(place);

  titleText_ = longPressTitle(*place, *destinations_.front(), storage_.position.coordinate(), storage_.area.variation);
  title_.set_text(titleText_);
  // The new text may wrap differently at the same width, so the remembered width is invalidated to
  // make fitTitle() measure again. A width of 1 or less means that nothing has been allocated yet;
  // the size signal then does the fitting later.
  titleWidth_ = -1;
  if (title_.get_allocated_width() > 1) fitTitle(title_.get_allocated_width());

  LongPressTabsIn in;
  in.airport = airport != nullptr;
  if (airport) {
    const bool metar = storage_.metar && storage_.metar->get(place->locationID);
    const bool taf = storage_.taf && storage_.taf->get(place->locationID);
    in.metarOrTaf = metar || taf;
  }
  if (storage_.winds) {
    // The lookup uses the same station and key as makeWinds(), so the Wind tab is offered when
    // there is a record for it to show.
    if (auto station = WindsCache::locateNearestStation(place->coordinate)) {
      in.winds = storage_.winds->get(*station + WindsAloft::keySuffix(6)) != nullptr;
    }
  }
  // Only a station is looked for here, not its image. makeSounding() can therefore still return
  // null for an offered tab, which the empty box below covers.
  in.sounding = Sounding::locateNearestStation(place->coordinate).has_value();
  in.airspace = !shown_->saa.empty();
  const auto available = longPressTabs(in);
  // Each content build asks for the airport's NOTAMs anew; only the newest request feeds the tab.
  notamLatest_ = notamAlive_.next();
  // Dropping the previous request leaves notam_ null for a place that is not an airport, or when
  // there is no NOTAM cache. The request is made whichever tab is selected.
  notam_.reset();
  if (airport && storage_.notam) notam_ = storage_.notam->getSync(place->locationID);

  status_ = nullptr;
  actions_.clear();
  nearby_.clear();
  tabs_.clear();
  auto* body = Gtk::make_managed<platform::ui::ShareBox>(Gtk::ORIENTATION_VERTICAL);

  Gtk::Widget* actionScroll = nullptr;
  Gtk::Box* actionRow = _buttonRow(&actionScroll, false);
  actions_["→D"] = _textButton(*actionRow, "→D", [this] { directTo(); });
  actions_["+Plan"] = _textButton(*actionRow, "+Plan", [this] { addToPlan(); });
  if (airport) actions_["Plates"] = _textButton(*actionRow, "Plates", [this] { openPlates(); });
  body->add(*actionScroll, kRowShares);

  if (destinations_.size() > 1) {
    body->add(*_divider(" Nearby "), 0);
    Gtk::Widget* nearbyScroll = nullptr;
    Gtk::Box* nearbyRow = _buttonRow(&nearbyScroll, false);
    // Entry 0 is the place being shown, so the neighbours start at 1. Each handler holds its own
    // shared pointer to its destination.
    for (std::size_t i = 1; i < destinations_.size(); ++i) {
      DestinationPtr other = destinations_[i];
      nearby_.emplace(other->locationID, _textButton(*nearbyRow, other->locationID, [this, other] { openNearby(other); }));
    }
    body->add(*nearbyScroll, kRowShares);
  }

  const int selected = selectedTab_;
  body->add(*_divider(std::string(" ") + kLongPressTabNames[selected] + " ", &tabLine_), 0);

  Gtk::Widget* content = nullptr;
  // The selection survives a rebuild even if its tab is no longer available, for example when a
  // report has left the cache. The divider still names the tab, and an empty box takes the
  // content's shares.
  if (available[selected]) {
    switch (static_cast<LongPressTab>(selected)) {
      case LongPressTab::main: content = makeMain(*place); break;
      // The dereference relies on longPressTabs() offering AD only when the cast to an airport
      // succeeded.
      case LongPressTab::ad: content = makeDiagram(*airport); break;
      case LongPressTab::metar: content = makeWeather(*place); break;
      case LongPressTab::notam: content = makeNotam(*place); break;
      case LongPressTab::sua: content = makeAirspace(); break;
      case LongPressTab::wind: content = makeWinds(*place); break;
      case LongPressTab::st: content = makeSounding(*place); break;
    }
  }
  if (!content) content = Gtk::make_managed<Gtk::Box>();
  tabContent_ = content;
  body->add(*content, kContentShares);

  Gtk::Widget* tabScroll = nullptr;
  Gtk::Box* tabRow = _buttonRow(&tabScroll, true);
  for (std::size_t i = 0; i < available.size(); ++i) {
    if (!available[i]) continue;
    // The handler needs the tab's number in the enum, not its position among the visible buttons.
    // For a GPS point with airspace but no winds or sounding the row is Main, SUA, and the second
    // button selects 4.
    const int index = static_cast<int>(i);
    tabs_[kLongPressTabNames[i]] = _textButton(*tabRow, kLongPressTabNames[i], [this, index] { selectTab(index); });
  }
  body->add(*tabScroll, kRowShares);
  setBody(body);
}

Gtk::Widget* LongPressScreen::makeMain(const Destination& place) {
  // An airport gets a two-column grid of frequencies that scrolls down. Other places get their
  // type above a grid of VORs that scrolls sideways, in shares of 1 to 4.
  if (const auto* airport = dynamic_cast<const AirportDestination*>(&place)) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(8);
    grid->set_row_spacing(6);
    grid->set_border_width(8);
    int row = 0;
    for (const auto& f : Airport::parseFrequencies(*airport)) {
      auto* label = _label(f.label, true, false);
      label->set_size_request(static_cast<int>(kFrequencyLabelWidth), -1);
      grid->attach(*label, 0, row);
      auto* text = _label(f.text);
      text->set_hexpand(true);
      text->set_selectable(true);
      grid->attach(*text, 1, row);
      ++row;
    }
    return _scrolled(*grid, false);
  }
  auto* column = Gtk::make_managed<platform::ui::ShareBox>(Gtk::ORIENTATION_VERTICAL);
  auto* type = _label(place.type + "\n\n");
  type->set_margin_start(8);
  type->set_margin_top(8);
  column->add(*type, 1);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_spacing(24);
  grid->set_row_spacing(8);
  grid->set_border_width(8);
  if (shown_->vors) {
    const Coordinate own = storage_.position.coordinate();
    int col = 0;
    for (const auto& vor : *shown_->vors) {
      // Each VOR fills one column, its texts running downwards. The column number advances only
      // for a VOR that exists, so a null between two others leaves no gap: they take columns 0 and
      // 1.
      if (!vor) continue;
      const auto texts = Nav::getVorLine(*vor, own, storage_.area.variation);
      for (std::size_t r = 0; r < texts.size(); ++r) grid->attach(*_label(texts[r], false, false), col, static_cast<int>(r));
      ++col;
    }
  }
  column->add(*_scrolled(*grid, true), 4);
  return column;
}

Gtk::Widget* LongPressScreen::makeDiagram(const AirportDestination& airport) {
  // The drawing callback shares ownership of the painter, which therefore lives as long as the
  // view can still draw. The palette colour is picked when the tab is built, so a theme change
  // reaches it with the next build.
  auto painter = std::make_shared<RunwayPainter>(airport, _palette(storage_).onSurface.argb());
  auto* view = Gtk::make_managed<platform::ui::ZoomPanView>(
      [painter](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) { painter->paint(cr->cobj(), w, h); }, 1,
      kDiagramZoom);
  view->set_hexpand(true);
  view->set_vexpand(true);
  return view;
}

Gtk::Widget* LongPressScreen::makeWeather(const Destination& place) {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  list->set_border_width(8);
  auto row = [&](Gtk::Widget* icon, const std::string& title, const std::string& text) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    icon->set_valign(Gtk::ALIGN_START);
    line->pack_start(*icon, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->pack_start(*_label(title, true, false), false, false);
    auto* raw = _label(text);
    raw->set_selectable(true);
    texts->pack_start(*raw, false, false);
    line->pack_start(*texts, true, true);
    list->pack_start(*line, false, false);
  };
  // The cast of a null record is null too, so a missing report and a record of another type are
  // treated alike.
  auto metar = storage_.metar ? std::dynamic_pointer_cast<const Metar>(storage_.metar->get(place.locationID)) : nullptr;
  auto taf = storage_.taf ? std::dynamic_pointer_cast<const Taf>(storage_.taf->get(place.locationID)) : nullptr;
  if (metar) {
    auto* icon = Gtk::make_managed<Gtk::DrawingArea>();
    icon->set_size_request(kMetarIconSize, kMetarIconSize);
    const auto colour = platform::ui::Rgba::fromArgb(metar->getColor());
    // The colour is copied into the handler because drawing happens long after this method has
    // returned.
    icon->signal_draw().connect([colour](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->set_source_rgba(colour.r, colour.g, colour.b, colour.a);
      cr->set_line_width(3);
      // The radius is 32 / 2 - 3 = 13. Half of the 3 pixel stroke lies outside it, so the ring
      // reaches 14.5 of the 16 pixels available and is not clipped.
      cr->arc(kMetarIconSize / 2.0, kMetarIconSize / 2.0, kMetarIconSize / 2.0 - 3, 0, 2 * M_PI);
      cr->stroke();
      return true;
    });
    row(icon, "METAR", metar->raw);
  } else {
    list->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false);
  }
  if (taf) {
    row(getTafIcon(*taf, storage_.clock()), "TAF", taf->raw);
  } else {
    list->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false);
  }
  return _scrolled(*list, false);
}

Gtk::Widget* LongPressScreen::makeNotam(const Destination& place) {
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // fill may run after this method has returned, so it keeps the identifier as a copy and not the
  // reference to the place. It empties the holder first, which removes the spinner row if there is
  // one.
  auto fill = [this, holder, id = place.locationID] {
    for (Gtk::Widget* child : holder->get_children()) holder->remove(*child);
    std::shared_ptr<const Notam> record;
    try {
      // A failed request throws from get(). It is logged and then handled like an absent record,
      // with the same message on the tab.
      if (notam_) record = notam_->get();
    } catch (const std::exception&) {
      platform::log::exception("asking for the NOTAMs", std::current_exception(), true);
    }
    if (record) {
      auto* text = _label(record->raw);
      text->set_selectable(true);
      text->set_margin_start(8);
      text->set_margin_top(8);
      auto* scroll = _scrolled(*text, false);
      scroll->set_vexpand(true);
      holder->pack_start(*scroll, true, true);
    } else {
      platform::log::info("no NOTAMs could be had for " + id);
      auto* text = _label("NOTAMs could not be obtained");
      text->set_margin_start(8);
      text->set_margin_top(8);
      holder->pack_start(*text, false, false);
    }
    notamShown_ = true;
    holder->show_all();
  };
  notamShown_ = false;
  if (notam_ && notam_->done()) {
    fill();  // a record already held shows at once
    return holder;
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_border_width(8);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(24, 24);
  spinner->start();
  row->pack_start(*spinner, false, false);
  holder->pack_start(*row, false, false);
  if (notam_) {
    // The token guards holder, a plain pointer into this body. The next makeContent() takes a
    // newer token before it destroys the body, so an answer to the older request does not touch
    // the dead widget.
    notam_->onDone([latest = notamLatest_, fill] {
      if (latest.current()) fill();
    });
  } else {
    // With no request there is nothing to wait for, and fill() replaces the spinner at once with
    // the message that nothing could be obtained.
    fill();
  }
  return holder;
}

Gtk::Widget* LongPressScreen::makeAirspace() {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  list->set_border_width(8);
  for (const auto& saa : shown_->saa) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(12);
    grid->set_row_spacing(2);
    int r = 0;
    // Label and value of a row share one grid line, so the values of an airspace line up whatever
    // the length of their labels. Each airspace has its own grid, closed by a separator.
    for (const auto& row : saa.toRows()) {
      grid->attach(*_label(row.label, row.bold, false), 0, r);
      auto* value = _label(row.value, row.bold);
      value->set_hexpand(true);
      grid->attach(*value, 1, r);
      ++r;
    }
    list->pack_start(*grid, false, false);
    list->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  }
  return _scrolled(*list, false);
}

Gtk::Widget* LongPressScreen::makeWinds(const Destination& place) {
  auto station = WindsCache::locateNearestStation(place.coordinate);
  // A null return tells makeContent() to put an empty box in place of the tab. The record is
  // fetched again here and may be gone although the tab was offered.
  if (!station || !storage_.winds) return nullptr;
  auto record = std::dynamic_pointer_cast<const WindsAloft>(storage_.winds->get(*station + WindsAloft::keySuffix(6)));
  if (!record) return nullptr;
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  list->set_border_width(8);
  list->pack_start(*_label(record->toString()), false, false);
  // Without unit settings the factor is 1, which leaves the values unconverted.
  const double nmToDistance = storage_.units ? storage_.units->nmToDistance : 1;
  for (const auto& [altitude, wind] : record->toList(nmToDistance)) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    auto* lead = _label(altitude, false, false);
    lead->set_size_request(static_cast<int>(kFrequencyLabelWidth), -1);
    line->pack_start(*lead, false, false);
    line->pack_start(*_label(wind, true, false), true, true);
    list->pack_start(*line, false, false);
  }
  return _scrolled(*list, false);
}

Gtk::Widget* LongPressScreen::makeSounding(const Destination& place) {
  auto view = SoundingView::getSoundingImage(place.coordinate, storage_);
  if (!view) return nullptr;
  view->set_hexpand(true);
  view->set_vexpand(true);
  // Ownership passes from the unique_ptr to GTK: the view is managed, so the container it is added
  // to destroys it. Without release() it would be deleted on return.
  return Gtk::manage(view.release());
}

// Finds the largest font size at which the title fits on two lines, trying one pixel less each
// time. The smallest size is taken without measuring; if the text is still too long there, the
// label's ellipsis cuts it. Remembering the width matters because a changed font causes another
// allocation, which calls this method again.
void LongPressScreen::fitTitle(int width) {
  if (width <= 1 || (width == titleWidth_)) return;
  titleWidth_ = width;
  int size = kTitleLargest;
  for (; size > kTitleSmallest; --size) {
    auto layout = title_.create_pango_layout(titleText_);
    auto attrs = _textAttributes(size, true);
    layout->set_attributes(attrs);
    layout->set_width(width * PANGO_SCALE);
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    if (layout->get_line_count() <= 2) break;
  }
  if (size == titleSize_) return;
  titleSize_ = size;
  // Not from inside the allocation that asked.
  auto alive = alive_.watch();
  Glib::signal_idle().connect_once([this, alive, size] {
    // By the time the idle callback runs the screen may be gone, or a later fit may have chosen
    // another size. That later fit queued its own callback, so this one does nothing.
    if (!alive || size != titleSize_) return;
    auto attrs = _textAttributes(size, true);
    title_.set_attributes(attrs);
  });
}

// This lookup and the two below return null when the present content has no such button. The
// pointer must not be kept across a content build, which destroys the buttons.
Gtk::Button* LongPressScreen::actionButton(const std::string& label) const {
  auto it = actions_.find(label);
  return it == actions_.end() ? nullptr : it->second;
}

Gtk::Button* LongPressScreen::nearbyButton(const std::string& locationID) const {
  auto it = nearby_.find(locationID);
  return it == nearby_.end() ? nullptr : it->second;
}

Gtk::Button* LongPressScreen::tabButton(const std::string& name) const {
  auto it = tabs_.find(name);
  return it == tabs_.end() ? nullptr : it->second;
}

std::string LongPressScreen::tabLine() const { return tabLine_ ? std::string(tabLine_->get_text()) : std::string(); }

void LongPressScreen::selectTab(int index) {
  if (index < 0 || index >= static_cast<int>(kLongPressTabNames.size())) return;
  // The selection is stored before the read ends. If that read fails, the old tab's content
  // remains on screen, and the next successful read shows the new selection.
  selectedTab_ = index;
  build();
}

void LongPressScreen::directTo() {
  // Until the first read has succeeded there is no loaded place, and the action does nothing.
  // Afterwards it uses the place as the loader returned it, not the entry that was passed in.
  if (!shown_) return;
  const DestinationPtr place = shown_->destination;
  storage_.setDestination(place);
  if (Destination::isAirport(place->type)) {
    // The setting is stored in the background and is not awaited, so the map opens without delay.
    // The text names the task that was detached.
    platform::detach(storage_.settings.setCurrentPlateAirport(place->locationID), "storing the plate airport");
  }
  MainScreen::gotoMap();
  // Leaving comes last, as popping can end this screen and nothing here may be touched after that.
  close();
}

void LongPressScreen::addToPlan() {
  if (!shown_) return;
  const DestinationPtr place = shown_->destination;
  storage_.route.insertWaypoint(Waypoint(place));
  platform::ui::showToast(root_, "Added " + place->facilityName + " to Plan", "dialog-information-symbolic");
  close();
}

void LongPressScreen::openPlates() {
  if (!shown_) return;
  const DestinationPtr place = shown_->destination;
  // No type check is needed for the button, which exists only for airports. Both writes run
  // detached, and the plate screen is requested without waiting for either.
  platform::detach(storage_.settings.setCurrentPlateAirport(place->locationID), "storing the plate airport");
  platform::detach(storage_.userDatabase().addRecent(place->toMap()), "adding the airport to the recent list");
  MainScreen::gotoPlate();
  close();
}

void LongPressScreen::openNearby(const DestinationPtr& place) {
  if (auto* nav = navigator()) {
    // The new screen replaces this one, so Back from it does not return here. It receives a list
    // of one place and therefore shows no Nearby row.
    platform::detach(nav->replace("/popup", std::any(DestinationList{place})), "the point information screen");
  }
}

void LongPressScreen::close() {
  // The token is renewed before the pop, so a read that ends during or after it is dropped.
  // Without a navigator this is the only effect.
  alive_.next();  // a read still under way feeds nothing any more
  if (auto* nav = navigator()) nav->pop();
}

}  // namespace brenmoor
