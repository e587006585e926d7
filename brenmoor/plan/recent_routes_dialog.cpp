/*
 * Builds the whole page once, in the constructor: a close button above a scrolling list with one
 * row for each route passed in. The texts are copied into labels, so the routes need not outlive
 * the call, and later changes to them do not show. The page does not remove itself; closing is
 * left to the callback.
 */
#include "brenmoor/plan/recent_routes_dialog.h"

#include <gtkmm/image.h>
#include <gtkmm/listboxrow.h>

#include "platform/time/date_time.h"

namespace brenmoor {

RecentRoutesDialog::RecentRoutesDialog(const std::vector<LmfsRoute>& routes, std::function<void()> onClose) {
  get_style_context()->add_class("brenmoor-page");
  get_style_context()->add_class("background");
  set_hexpand(true);
  set_vexpand(true);

  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_DND);  // about 36
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text("Close");
  close_.set_halign(Gtk::ALIGN_END);
  // The callback is moved into the handler because the click comes long after the constructor
  // returns. An empty one makes the button do nothing.
  close_.signal_clicked().connect([onClose = std::move(onClose)] {
    if (onClose) onClose();
  });

  list_.set_selection_mode(Gtk::SELECTION_NONE);
  for (const LmfsRoute& r : routes) {
    // Managed widgets are deleted by the container that holds them, so nothing here frees them.
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mark-location-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_text(r.route);
    title->set_selectable(true);
    // Horizontal scrolling is switched off below, so a long route has to wrap to fit.
    title->set_line_wrap(true);
    title->set_xalign(0);
    auto* subtitle = Gtk::make_managed<Gtk::Label>();
    subtitle->set_text(departureText(r));
    subtitle->set_xalign(0);
    subtitle->get_style_context()->add_class("brenmoor-secondary");
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
    line->pack_start(*icon, Gtk::PACK_SHRINK);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    line->set_border_width(6);
    row->add(*line);
    list_.append(*row);
    // Both vectors grow once per row, so an index means the same row in each. They hold non-owning
    // pointers, valid only while the rows stay in the list.
    titles_.push_back(title);
    subtitles_.push_back(subtitle);
  }
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_margin_start(40);
  scroll_.set_margin_top(40);
  scroll_.set_margin_end(50);
  scroll_.add(list_);
  frame_.pack_start(close_, Gtk::PACK_SHRINK);
  frame_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  add(frame_);
  show_all();
}

std::string RecentRoutesDialog::departureText(const LmfsRoute& route) {
  return "Last Departure at " + platform::formatDateTime(route.lastDepartureTime.toLocal(), "yyyy-MM-dd HH:mm");
}

}  // namespace brenmoor
