/*
 * Shows one route entry by taking its widgets apart and putting them together anew whenever the
 * constructor or update() calls build(). The result is a single button for a plain waypoint, or an
 * expander with one button per point. The row button and the title label are members that live
 * through the rebuilds; the boxes, icons and point buttons made by a build sit in owned_, because
 * the containers do not own what is packed into them. A tap on a point moves the waypoint's
 * expansionIndex before onTap_ runs.
 */
#include "brenmoor/plan/plan_item_widget.h"

#include <gdkmm/general.h>

#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/plan/plan_line_widget.h"

namespace brenmoor {

namespace {

// Splits 0xAARRGGBB into bytes scaled to 0..1; set_rgba takes alpha last. 0xFFE040FB gives red
// 224/255, green 64/255, blue 251/255 and alpha 1.
Gdk::RGBA _rgba(std::uint32_t argb) {
  Gdk::RGBA c;
  c.set_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
             ((argb >> 24) & 0xFF) / 255.0);
  return c;
}

void _tint(Gtk::Label& label, std::uint32_t argb) { label.override_color(_rgba(argb)); }

}  // namespace

PlanItemWidget::PlanItemWidget(WaypointPtr waypoint, bool current, std::function<void()> onTap,
                               std::uint32_t primaryArgb)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      waypoint_(std::move(waypoint)),
      current_(current),
      onTap_(std::move(onTap)),
      primary_(primaryArgb) {
  row_.set_relief(Gtk::RELIEF_NONE);
  // Connected once here, not in build(): row_ survives the rebuilds, so connecting there would run
  // onTap_ several times for one tap.
  row_.signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  build();
}

void PlanItemWidget::update(WaypointPtr waypoint, bool current) {
  waypoint_ = std::move(waypoint);
  current_ = current;
  build();
}

std::vector<Gtk::Button*> PlanItemWidget::pointRows() { return points_; }

// The pointer returned is good until the next build() clears owned_.
Gtk::Image* PlanItemWidget::icon(const std::string& type, std::uint32_t argb) {
  auto surface = DestinationFactory::getIcon(type, argb);
  auto pixbuf = Gdk::Pixbuf::create(surface, 0, 0, surface->get_width(), surface->get_height());
  auto image = std::make_unique<Gtk::Image>(pixbuf);
  Gtk::Image* raw = image.get();
  owned_.push_back(std::move(image));
  return raw;
}

void PlanItemWidget::build() {
  // Read before expander_ is reset below. An entry that had no expander so far starts closed.
  const bool expanded = expander_ && expander_->get_expanded();
  for (Gtk::Widget* child : get_children()) remove(*child);
  // A button holds one child only, so the old box has to leave row_ before buildPlain() adds the
  // new one.
  if (row_.get_child()) row_.remove();
  points_.clear();
  pointColours_.clear();
  expander_.reset();
  // points_ holds bare pointers into owned_ and is emptied with it. The old boxes must be gone
  // before title_ is packed again, since a widget can have only one parent.
  owned_.clear();
  if (!waypoint_) return;
  if (waypoint_->isAirwayOrProcedure()) {
    buildExpandable();
    expander_->set_expanded(expanded);
  } else {
    buildPlain();
  }
  // New GTK widgets start hidden, so each rebuild has to show them.
  show_all();
}

void PlanItemWidget::buildPlain() {
  const DestinationPtr d = waypoint_->destination();
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto text = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  iconColour_ = primary_;
  box->pack_start(*icon(d->type, iconColour_), false, false);
  title_.set_text(d->type == "GPS" ? d->facilityName : d->locationID);
  title_.set_xalign(0);
  titleColour_ = current_ ? kCurrentColour : primary_;
  _tint(title_, titleColour_);
  text->pack_start(title_, false, false);
  auto line = std::make_unique<PlanLineWidget>(d);
  text->pack_start(*line, false, false);
  box->pack_start(*text, true, true);
  row_.add(*box);
  pack_start(row_, false, false);
  owned_.push_back(std::move(line));
  owned_.push_back(std::move(text));
  owned_.push_back(std::move(box));
}

// The icon, title and subtitle form the expander's label, so they stay in view while the list is
// closed.
void PlanItemWidget::buildExpandable() {
  const DestinationPtr d = waypoint_->destination();
  expander_ = std::make_unique<Gtk::Expander>();
  auto head = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto text = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  iconColour_ = waypoint_->expansion.empty() ? kNoPointsColour : primary_;
  head->pack_start(*icon(d->type, iconColour_), false, false);
  title_.set_text(d->locationID);
  title_.set_xalign(0);
  titleColour_ = current_ ? kCurrentColour : primary_;
  _tint(title_, titleColour_);
  text->pack_start(title_, false, false);
  auto subtitle = std::make_unique<Gtk::Label>(d->secondaryName ? *d->secondaryName : d->locationID);
  subtitle->set_xalign(0);
  subtitle->get_style_context()->add_class("brenmoor-secondary");
  text->pack_start(*subtitle, false, false);
  head->pack_start(*text, true, true);
  expander_->set_label_widget(*head);
  owned_.push_back(std::move(subtitle));
  owned_.push_back(std::move(text));
  owned_.push_back(std::move(head));
  _buildExpandableContent();
  pack_start(*expander_, false, false);
}

void PlanItemWidget::_buildExpandableContent() {
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->set_margin_start(24);
  const std::string type = waypoint_->destination()->type;
  const DestinationPtr flownTo = waypoint_->destination();
  for (const DestinationPtr& point : waypoint_->expansion) {
    auto button = std::make_unique<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto text = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    box->pack_start(*icon(type, primary_), false, false);
    auto title = std::make_unique<Gtk::Label>(point->secondaryName ? *point->secondaryName : point->locationID);
    title->set_xalign(0);
    // Compares pointers, not identifiers: only the very object the entry is flown to is marked,
    // and only in the current entry.
    const std::uint32_t colour = current_ && point == flownTo ? kCurrentColour : primary_;
    _tint(*title, colour);
    pointColours_.push_back(colour);
    text->pack_start(*title, false, false);
    auto line = std::make_unique<PlanLineWidget>(point);
    text->pack_start(*line, false, false);
    box->pack_start(*text, true, true);
    button->add(*box);
    // The point is found again at the tap: the entry may have been expanded anew meanwhile.
    button->signal_clicked().connect([this, target = std::weak_ptr<Destination>(point)] {
      // The weak pointer keeps no point alive; if the point is gone, the tap does nothing and
      // onTap_ is not run.
      const DestinationPtr p = target.lock();
      if (!waypoint_ || !p) return;
      const auto& e = waypoint_->expansion;
      for (std::size_t i = 0; i < e.size(); ++i) {
        // Tapping the third point sets expansionIndex to 2. A point that is alive but no longer in
        // the expansion leaves the index as it was, and onTap_ still runs.
        if (e[i] == p) {
          waypoint_->expansionIndex = static_cast<int>(i);
          break;
        }
      }
      if (onTap_) onTap_();
    });
    list->pack_start(*button, false, false);
    points_.push_back(button.get());
    owned_.push_back(std::move(title));
    owned_.push_back(std::move(line));
    owned_.push_back(std::move(text));
    owned_.push_back(std::move(box));
    owned_.push_back(std::move(button));
  }
  expander_->add(*list);
  owned_.push_back(std::move(list));
}

}  // namespace brenmoor
