/*
 * Builds the widgets the tool screens are made of and wires their signals. The constructors set
 * the look and connect handlers that capture the object itself. Some handlers filter what GTK
 * reports, such as a swipe's direction or a change made while a list is being filled, before they
 * pass it on.
 */
#include "brenmoor/tools/tool_page_widget.h"

#include <glibmm/main.h>
#include <pangomm/attrlist.h>

#include "platform/ui/navigator.h"

namespace brenmoor {

ToolPage::ToolPage(const std::string& title) {
  root_.get_style_context()->add_class("brenmoor-page");
  bar_.set_border_width(6);
  back_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_tooltip_text("Back");
  // The navigator is looked up at each click, so the page can be built before it stands under one;
  // where none is found the click does nothing.
  back_.signal_clicked().connect([this] {
    if (auto* navigator = platform::ui::Navigator::of(root_)) navigator->back();
  });
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("title-3");
  bar_.pack_start(back_, Gtk::PACK_SHRINK);
  bar_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_end(actions_, Gtk::PACK_SHRINK);
  root_.pack_start(bar_, Gtk::PACK_SHRINK);
  root_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
}

// To be called once, as a scrolled window holds a single child. Without horizontal scrolling the
// content's own minimum width applies to the window.
void ToolPage::setScrollingBody(Gtk::Widget& content) {
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content);
  body_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
}

void ToolPage::setShown(bool shown) {
  bar_.set_visible(shown);
  body_.set_visible(shown);
}

InfoButton::InfoButton(const std::string& text) {
  popover_.set_relative_to(*this);
  set_image_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
  set_relief(Gtk::RELIEF_NONE);
  label_.set_text(text);
  label_.set_line_wrap(true);
  label_.set_max_width_chars(60);
  label_.set_selectable(false);
  label_.set_margin_start(8);
  label_.set_margin_end(8);
  label_.set_margin_top(8);
  label_.set_margin_bottom(8);
  popover_.add(label_);
  // popup() shows the popover but not its child.
  label_.show();
  // A tap on the bubble closes it, as one anywhere else does (the bubble is modal).
  popover_.add_events(Gdk::BUTTON_RELEASE_MASK);
  popover_.signal_button_release_event().connect([this](GdkEventButton*) {
    popover_.popdown();
    return true;
  });
  signal_clicked().connect([this] {
    if (popover_.get_visible()) {
      popover_.popdown();
      return;
    }
    popover_.popup();
    // An older timer must not cut a new bubble short: one opened at 0 s and again at 25 s stays
    // until 55 s, not 30 s.
    timer_.disconnect();
    timer_ = Glib::signal_timeout().connect(
        [this] {
          popover_.popdown();
          return false;
        },
        kShownMs);
  });
  popover_.signal_closed().connect([this] { timer_.disconnect(); });
}

// The timeout's lambda holds this, so it must not fire once the button is gone.
InfoButton::~InfoButton() { timer_.disconnect(); }

DeleteSwipe::DeleteSwipe() {
  icon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  label_.set_text("Delete");
  Pango::AttrList attrs;
  auto size = Pango::Attribute::create_attr_size(8 * PANGO_SCALE);
  attrs.insert(size);
  label_.set_attributes(attrs);
  box_.pack_start(icon_, Gtk::PACK_SHRINK);
  box_.pack_start(label_, Gtk::PACK_SHRINK);
  box_.get_style_context()->add_class("brenmoor-swipe-content");
  box_.set_size_request(kWidth, -1);
  add(box_);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  set_tooltip_text("Swipe left to delete");
  // Only a swipe from the end edge towards the start deletes; one the other way slides back.
  signalDelete().connect([this] {
    // Read before reset() sends the row back to rest; a negative offset is a swipe to the left.
    const bool leftward = offset() < 0;
    reset();
    if (leftward) swiped_.emit();
  });
}

TextSelector::TextSelector(std::function<void(const std::string&)> onChoose) : onChoose_(std::move(onChoose)) {
  signal_changed().connect([this] {
    // remove_all() and set_active() can raise the changed signal too; filling_ keeps those from
    // reaching onChoose_. A negative row means that nothing is chosen.
    if (filling_ || get_active_row_number() < 0) return;
    onChoose_(get_active_text());
  });
}

void TextSelector::setItems(const std::vector<std::string>& items, const std::string& active) {
  filling_ = true;
  remove_all();
  int index = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    append(items[i]);
    // The first of equal texts wins: for A, B, A with A active the index is 0. Without a match it
    // stays -1, which leaves nothing selected.
    if (index < 0 && items[i] == active) index = static_cast<int>(i);
  }
  set_active(index);
  filling_ = false;
}

}  // namespace brenmoor
