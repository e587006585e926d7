/*
 * Turns issue flags into drawer rows, and a tap on a row into the action for its issue. setFlags()
 * rebuilds rows_ and the list box together, with a header first, so rows_[i] is list row i + 1.
 * Taps and activate() both end in act(), which runs the action found for the issue and then closes
 * the drawer. The button is separate and only shows or hides itself.
 */
#include "brenmoor/map/warnings_widget.h"

#include <gtkmm/label.h>

namespace brenmoor {

// The order of the checks is the order of the rows, and the flags are independent, so several rows
// can appear at once. termsSigned works the other way round from the rest: false opens the issue.
// Default flags give no rows.
std::vector<IssueRow> openIssues(const IssueFlags& f) {
  std::vector<IssueRow> rows;
  if (f.gpsPermissionDenied) {
    rows.push_back({IssueKind::gpsPermission, "GPS Permission",
                    "GPS permission is denied, please enable it in device settings.", "security-high-symbolic"});
  }
  if (f.gpsDisabled) {
    rows.push_back({IssueKind::gps, "GPS", "GPS is disabled, please enable it in device settings.",
                    "location-services-disabled-symbolic"});
  }
  if (f.noGpsLock) {
    rows.push_back({IssueKind::gpsSignal, "GPS Signal",
                    "GPS lock cannot be obtained. Move to an open area where GPS signal can be received.",
                    "find-location-symbolic"});
  }
  if (f.dataMissing) {
    rows.push_back({IssueKind::data, "Data",
                    "Critical data is missing, please download the databases and some charts using the Download menu.",
                    "folder-download-symbolic"});
  }
  if (f.dataExpired) {
    rows.push_back({IssueKind::update, "Update",
                    "Some or all of your data has expired. Tap this text or use the Download menu to Update.",
                    "document-open-recent-symbolic"});
  }
  if (!f.termsSigned) {
    rows.push_back({IssueKind::terms, "Sign Terms of Use", "You must sign the Terms of Use to use this software.",
                    "avatar-default-symbolic"});
  }
  return rows;
}

WarningsButtonWidget::WarningsButtonWidget() {
  icon_.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon_.set_pixel_size(40);
  add(icon_);
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text("Issues");
  get_style_context()->add_class("map-issues-button");
  // Keeps a show_all() on a parent from revealing the button while there is nothing to report.
  // Such a call then skips the icon too, so the icon is shown by hand and only setShow() decides
  // what is seen.
  set_no_show_all(true);
  icon_.show();
  set_visible(false);
}

void WarningsButtonWidget::setShow(bool show) {
  show_ = show;
  set_visible(show);
}

namespace {

// Builds the icon and two-line text shared by the header and the issue rows. The widgets are
// managed, so the caller must add the returned box to a container, which then owns it.
Gtk::Widget* makeRow(const std::string& iconName, const std::string& title, const std::string& subtitle, bool header) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  box->set_border_width(10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_DND);
  if (header) icon->get_style_context()->add_class("error");
  box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* t = Gtk::make_managed<Gtk::Label>();
  t->set_text(title);
  t->set_xalign(0);
  if (header) {
    Pango::AttrList attrs;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_HEAVY);
    attrs.insert(weight);
    t->set_attributes(attrs);
  }
  auto* s = Gtk::make_managed<Gtk::Label>();
  s->set_text(subtitle);
  s->set_xalign(0);
  // The drawer never scrolls sideways, so a long subtitle has to wrap; without the width limit it
  // would ask for one very wide line.
  s->set_line_wrap(true);
  s->set_max_width_chars(40);
  texts->pack_start(*t, Gtk::PACK_SHRINK);
  texts->pack_start(*s, Gtk::PACK_SHRINK);
  box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  return box;
}

}  // namespace

WarningsWidget::WarningsWidget(WarningsActions actions) : actions_(std::move(actions)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.signal_row_activated().connect(sigc::mem_fun(*this, &WarningsWidget::onRowActivated));
  add(list_);
  get_style_context()->add_class("map-issues-drawer");
  // With the default flags this puts the header in place before any real flags arrive.
  setFlags(flags_);
}

void WarningsWidget::setFlags(const IssueFlags& flags) {
  flags_ = flags;
  // get_children() returns a list of its own, so removing rows inside the loop does not disturb
  // the iteration.
  for (Gtk::Widget* child : list_.get_children()) {
    list_.remove(*child);
    delete child;
  }
  rows_ = openIssues(flags);

  auto* header = Gtk::make_managed<Gtk::ListBoxRow>();
  header->add(*makeRow("dialog-warning-symbolic", "Issues", "Tapping on the issue will help you resolve it.", true));
  header->set_activatable(false);
  list_.append(*header);
  for (const IssueRow& r : rows_) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->add(*makeRow(r.iconName, r.title, r.subtitle, false));
    list_.append(*row);
  }
  // GTK 3 widgets start hidden, so rows made after the drawer was first shown need this to appear.
  list_.show_all();
}

std::vector<std::string> WarningsWidget::rowTitles() const {
  std::vector<std::string> titles{"Issues"};
  for (const IssueRow& r : rows_) titles.push_back(r.title);
  return titles;
}

void WarningsWidget::onRowActivated(Gtk::ListBoxRow* row) {
  if (!row) return;
  // A tap on list row 2 gives i = 1, the second open issue. The header would give -1, which the
  // range check rejects.
  const int i = row->get_index() - 1;  // the header is row 0
  if (i < 0 || i >= static_cast<int>(rows_.size())) return;
  act(rows_[static_cast<std::size_t>(i)].kind);
}

// Returns right after act(), because the action may call setFlags() and replace rows_, leaving `r`
// and the loop's iterators dangling.
bool WarningsWidget::activate(IssueKind kind) {
  for (const IssueRow& r : rows_) {
    if (r.kind == kind) {
      act(kind);
      return true;
    }
  }
  return false;
}

void WarningsWidget::act(IssueKind kind) {
  // Copies: an action may rebuild or destroy this widget.
  const WarningsActions a = actions_;
  switch (kind) {
    case IssueKind::gpsPermission:
      if (a.openAppSettings) a.openAppSettings();
      break;
    case IssueKind::gps:
      if (a.openLocationSettings) a.openLocationSettings();
      break;
    // No setting cures a weak signal, so a tap on this row only closes the drawer.
    case IssueKind::gpsSignal:
      break;
    case IssueKind::data:
    case IssueKind::update:
      if (a.push) a.push("/download");
      break;
    case IssueKind::terms:
      if (a.push) a.push("/terms");
      break;
  }
  // Runs last and from the copy, since the action before it may have destroyed this widget. Unset
  // actions are skipped because calling an empty std::function throws.
  if (a.close) a.close();
}

}  // namespace brenmoor
