#include "brenmoor/info/longpress_screen.h"

#include "platform/ui/navigator.h"

namespace brenmoor {

LongpressScreen::LongpressScreen(const std::any& args) {
  if (const auto* list = std::any_cast<DestinationList>(&args)) destinations_ = *list;
  root_.set_border_width(8);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(back_, Gtk::PACK_SHRINK);
  title_.set_text(destinations_.empty() ? std::string() : destinations_.front()->locationID);
  title_.set_xalign(0);
  top->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  root_.pack_start(*top, Gtk::PACK_SHRINK);
  for (const auto& d : destinations_) {
    auto* row = Gtk::make_managed<Gtk::Label>();
    // Outside text: plain text only.
    row->set_text(d->locationID + "  " + d->facilityName + "  (" + d->type + ")");
    row->set_xalign(0);
    row->set_margin_start(6);
    row->set_margin_top(4);
    row->set_margin_bottom(4);
    list_.append(*row);
  }
  scroll_.add(list_);
  root_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  back_.signal_clicked().connect([this] {
    if (navigator()) navigator()->pop();
  });
  root_.show_all();
}

}  // namespace brenmoor
