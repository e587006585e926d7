/*
 * Shows an InstrumentListState as a sideways-scrolling row of painted tiles and turns pointer
 * input into calls on that state. Its notifications reach onChanged(), which rebuilds the tiles
 * when the order differs, resizes them when the width factor differs, and repaints those whose
 * text or alert moved. Two gestures share a few flags to settle whether a press is a tap, a pan or
 * the carrying of a lifted tile. They report points of the scrolled window, so rowX() must convert
 * these before tileAt() or gapAt() is asked.
 */
#include "brenmoor/instruments/instrument_list_widget.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <cmath>
#include <numbers>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "platform/log/log.h"
#include "platform/ui/fit_text.h"
#include "platform/ui/palette.h"
#include "platform/ui/wheel_steps.h"

namespace brenmoor {

namespace {

constexpr double kCorner = 6;
constexpr double kTextInset = 5;  // each side: the texts fit the tile's width less 10
constexpr double kGapMarkWidth = 3;
// How far a press may move and still be a tap, in pixels.
constexpr double kTapSlop = 8;

// Packs the colour as 0xAARRGGBB. The colour's own alpha is passed over for the argument: 0.6 *
// 255 = 153 gives a top byte of 0x99.
std::uint32_t argbOf(const platform::ui::Rgba& c, double alpha) {
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (byte(alpha) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// The radius is held to half the shorter side so that the arcs do not overlap: a box 100 by 8
// asked for 6 gets 4. The new sub-path keeps cairo from drawing a line from an earlier point to
// the first arc.
void roundedBox(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -std::numbers::pi / 2, 0);
  cr->arc(w - r, h - r, r, 0, std::numbers::pi / 2);
  cr->arc(r, h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cr->close_path();
}

// A provider added to a style context reaches that widget alone, not its children, so the menu
// items' labels are styled rather than the items. CSS that does not parse is logged and not
// applied.
void styleWith(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    platform::log::warning("the instrument strip's style sheet: " + std::string(e.what()));
    return;
  }
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

InstrumentListWidget::InstrumentListWidget(Storage& storage)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kSpacing),
      state_(std::make_unique<InstrumentListState>(storage)),
      storage_(storage) {
  set_name("instrument-strip");

  // The head: a round menu button, not part of the row.
  head_.get_style_context()->add_class("circular");
  head_.set_valign(Gtk::ALIGN_CENTER);
  for (Gtk::MenuItem* item : {&expand_, &contract_}) {
    if (auto* label = item->get_child()) styleWith(*label, "* { font-size: 12px; }");
    menu_.append(*item);
  }
  expand_.signal_activate().connect([this] { state_->expand(); });
  contract_.signal_activate().connect([this] { state_->contract(); });
  menu_.show_all();
  head_.set_popup(menu_);
  pack_start(head_, Gtk::PACK_SHRINK);

  // The row scrolls sideways by dragging it and by the wheel; no scroll bar lies over the tiles to
  // take their clicks.
  scroll_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  scroll_.set_shadow_type(Gtk::SHADOW_NONE);
  // With a window of its own the event box gives the tiles allocations counted from the row's left
  // edge, which tileAt() and gapAt() rely on.
  rowEvents_.set_visible_window(true);
  rowEvents_.set_above_child(false);
  rowEvents_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                        Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  styleWith(rowEvents_, "* { background-color: transparent; }");
  rowEvents_.add(rowBox_);
  scroll_.add(rowEvents_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  rowEvents_.signal_draw().connect(sigc::mem_fun(*this, &InstrumentListWidget::drawGap), /*after=*/true);
  rowEvents_.signal_scroll_event().connect(sigc::mem_fun(*this, &InstrumentListWidget::onScroll), false);

  // On the scrolled window, whose coordinates stay put while the row moves under them: a press
  // released near where it began is a tap; a drag pans the row; a long press lifts the tile, which
  // the drag then carries to its new place.
  drag_ = Gtk::GestureDrag::create(scroll_);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    pressed_ = true;
    longPressed_ = false;
    panning_ = false;
    panStart_ = scroll_.get_hadjustment()->get_value();
  });
  // dx and dy count from the press, not from the last update, so the row is placed from panStart_:
  // begun at 120 and dragged 30 to the left, it goes to 150. Once set, panning_ holds until the
  // next press, even if the pointer returns within the slop.
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    double sx = 0, sy = 0;
    drag_->get_start_point(sx, sy);
    if (lifted_) {
      dragX_ = rowX(sx + dx);
      rowEvents_.queue_draw();
    } else if (!longPressed_ && (panning_ || std::hypot(dx, dy) > kTapSlop)) {
      panning_ = true;
      scroll_.get_hadjustment()->set_value(panStart_ - dx);
    }
  });
  drag_->signal_drag_end().connect([this](double dx, double) {
    if (!pressed_) return;  // cancelled: neither a drop nor a tap
    pressed_ = false;
    double sx = 0, sy = 0;
    drag_->get_start_point(sx, sy);
    if (lifted_) {
      drop(rowX(sx + dx));
    } else if (!longPressed_ && !panning_) {
      // The tile under the press counts, not the one under the release, which may lie a few pixels
      // past its edge.
      if (const auto at = tileAt(rowX(sx))) state_->tap(*at);
    }
  });
  // Cancelling restores the lifted tile's opacity and leaves the order alone. With pressed_
  // cleared, a drag end that follows does nothing.
  drag_->signal_cancel().connect([this](GdkEventSequence*) {
    pressed_ = false;
    if (!lifted_) return;
    if (*lifted_ < tiles_.size()) tiles_[*lifted_]->set_opacity(1);
    lifted_.reset();
    dragX_.reset();
    rowEvents_.queue_draw();
  });
  longPress_ = Gtk::GestureLongPress::create(scroll_);
  longPress_->signal_pressed().connect([this](double x, double) {
    if (panning_) return;
    longPressed_ = true;  // whatever follows, this press is no tap
    lifted_ = tileAt(rowX(x));
    if (!lifted_) return;
    dragX_ = rowX(x);
    tiles_[*lifted_]->set_opacity(0.5);
    rowEvents_.queue_draw();
  });

  changed_ = state_->changed.addListener([this] { onChanged(); });
  state_->build();
  show_all();
}

InstrumentListWidget::~InstrumentListWidget() = default;

void InstrumentListWidget::paintTile(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                                     const std::string& code, const std::string& value, std::uint32_t background,
                                     std::uint32_t text) {
  const auto bg = platform::ui::Rgba::fromArgb(background);
  cr->set_source_rgba(bg.r, bg.g, bg.b, bg.a);
  roundedBox(cr, width, height, kCorner);
  cr->fill();

  platform::ui::FitTextStyle style;
  style.colour = platform::ui::Rgba::fromArgb(text);
  const double textWidth = width - 2 * kTextInset;
  // At a height of 50 the code gets the upper 20 and the value the lower 30; each band's height is
  // also its largest text size.
  const double codeHeight = height * 2 / 5;
  style.bold = false;
  style.maxSize = codeHeight;
  cr->save();
  cr->translate(kTextInset, 0);
  platform::ui::paintFitText(cr, textWidth, codeHeight, code, style);
  cr->restore();
  style.bold = true;
  style.maxSize = height - codeHeight;
  cr->save();
  cr->translate(kTextInset, codeHeight);
  platform::ui::paintFitText(cr, textWidth, height - codeHeight, value, style);
  cr->restore();
}

// Each painter keeps its position, not a code, and asks the state at every painting, so a new
// value needs a repaint but no new tile. Emptying shown_ makes onChanged() repaint all the new
// tiles.
void InstrumentListWidget::makeTiles() {
  for (auto& t : tiles_) rowBox_.remove(*t);
  tiles_.clear();
  shown_.clear();
  shownOrder_ = state_->order();
  for (std::size_t i = 0; i < shownOrder_.size(); ++i) {
    auto tile = std::make_unique<platform::ui::PaintArea>(
        [this, i](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
          if (i >= state_->order().size()) return;
          const bool dark = !storage_.themeNotifier || storage_.themeNotifier->value() == AppTheme::dark;
          const auto& palette =
              platform::ui::Palette::of(dark ? platform::ui::Brightness::Dark : platform::ui::Brightness::Light);
          const std::string& code = state_->order()[i];
          paintTile(cr, w, h, code, state_->valueOf(code),
                    state_->alertAt(i) ? kAlertColor : argbOf(palette.surface, kCardOpacity),
                    argbOf(palette.onSurface, 1.0));
        });
    // sizeTiles() stops early while the width is unchanged, so new tiles must take the current
    // width here.
    tile->set_size_request(tileWidth_, -1);
    rowBox_.pack_start(*tile, Gtk::PACK_SHRINK);
    tile->show();
    tiles_.push_back(std::move(tile));
  }
}

void InstrumentListWidget::sizeTiles() {
  shownFactor_ = state_->scaleFactor();
  const Gtk::Widget* top = get_toplevel();
  // Until the strip sits in a window that has its size, there is nothing to work from; the tiles
  // keep their width and a later allocation tries again.
  if (!top || !top->get_is_toplevel()) return;
  const WindowMetrics window{static_cast<double>(top->get_allocated_width()),
                             static_cast<double>(top->get_allocated_height()), 0};
  if (window.width <= 1 || window.height <= 1) return;
  const int w = std::max(1, static_cast<int>(std::lround(InstrumentList::tileWidth(window, shownFactor_))));
  // A new size request queues another layout, so stopping at an equal width keeps
  // on_size_allocate() from setting off one layout after another.
  if (w == tileWidth_) return;
  tileWidth_ = w;
  for (auto& t : tiles_) t->set_size_request(w, -1);
}

void InstrumentListWidget::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  sizeTiles();
}

void InstrumentListWidget::onChanged() {
  // The order comes first: the loop below reads tiles_ and shownOrder_ at the same index, and
  // makeTiles() replaces both together.
  if (state_->order() != shownOrder_) makeTiles();
  if (state_->scaleFactor() != shownFactor_) sizeTiles();
  // Only the tiles whose text or colour moved: the map under the strip is drawn again wherever the
  // strip is.
  shown_.resize(tiles_.size());
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    Shown now{state_->valueOf(shownOrder_[i]), state_->alertAt(i)};
    if (shown_[i] && *shown_[i] == now) continue;
    shown_[i] = std::move(now);
    tiles_[i]->repaint();
  }
}

// The right edge is left out: with tiles 80 wide and 2 apart, the first covers 0 up to but not
// including 80, 81 finds none, and the second begins at 82.
std::optional<std::size_t> InstrumentListWidget::tileAt(double x) const {
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const Gtk::Allocation a = tiles_[i]->get_allocation();
    if (x >= a.get_x() && x < a.get_x() + a.get_width()) return i;
  }
  return std::nullopt;
}

// The lifted tile is counted too, as the state's reorder() expects. Middles at 40, 122 and 204
// give gap 2 for a point at 130.
int InstrumentListWidget::gapAt(double x) const {
  int gap = 0;
  for (const auto& t : tiles_) {
    const Gtk::Allocation a = t->get_allocation();
    if (a.get_x() + a.get_width() / 2.0 < x) ++gap;
  }
  return gap;
}

double InstrumentListWidget::rowX(double x) const {
  return x + const_cast<Gtk::ScrolledWindow&>(scroll_).get_hadjustment()->get_value();
}

bool InstrumentListWidget::onScroll(GdkEventScroll* event) {
  // Sideways scrolling moves the row as it is; the wheel's turns move it too, down to the right.
  double steps = 0;
  if (event->direction == GDK_SCROLL_LEFT) {
    steps = -1;
  } else if (event->direction == GDK_SCROLL_RIGHT) {
    steps = 1;
  } else if (event->direction == GDK_SCROLL_SMOOTH && std::fabs(event->delta_x) > std::fabs(event->delta_y)) {
    steps = event->delta_x;
  } else {
    steps = platform::ui::wheelSteps(*event).value_or(0);
  }
  auto h = scroll_.get_hadjustment();
  // One step is half a tile, 50 pixels for a width of 100; the floor of 1 keeps the step above
  // zero before the tiles have a width.
  const double step = std::max(1.0, static_cast<double>(tileWidth_)) / 2;
  h->set_value(std::clamp(h->get_value() + steps * step, h->get_lower(), h->get_upper() - h->get_page_size()));
  return true;
}

// Needs lifted_ to be set. The lift is cleared before reorder(), whose notification can make
// onChanged() replace all the tiles; gapAt() is worked out before that call, on the old layout.
void InstrumentListWidget::drop(double x) {
  const std::size_t from = *lifted_;
  lifted_.reset();
  dragX_.reset();
  if (from < tiles_.size()) tiles_[from]->set_opacity(1);
  rowEvents_.queue_draw();
  state_->reorder(static_cast<int>(from), gapAt(x));
}

bool InstrumentListWidget::drawGap(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!lifted_ || !dragX_) return false;
  // The gap the tile would land in, marked between its neighbours.
  const int gap = gapAt(*dragX_);
  // With the first tile at 0 and 80 wide, gap 1 is centred at 80 + 2 / 2 = 81 and the mark runs
  // from 79.5 to 82.5. Gap 0 is centred on the row's left edge.
  double x = 0;
  if (gap > 0 && static_cast<std::size_t>(gap) <= tiles_.size()) {
    const Gtk::Allocation a = tiles_[static_cast<std::size_t>(gap) - 1]->get_allocation();
    x = a.get_x() + a.get_width() + kSpacing / 2.0;
  }
  const auto mark = platform::ui::Rgba::fromArgb(kAlertColor);
  cr->set_source_rgba(mark.r, mark.g, mark.b, 1);
  cr->rectangle(x - kGapMarkWidth / 2, 0, kGapMarkWidth, rowEvents_.get_allocated_height());
  cr->fill();
  return false;
}

}  // namespace brenmoor
