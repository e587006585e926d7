#pragma once
// The issues button over the map and the issues drawer it opens: one row per open issue, each of
// which helps to resolve its issue when tapped. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

namespace brenmoor {

enum class IssueKind { gpsPermission, gps, gpsSignal, data, update, terms };

struct IssueRow {
  IssueKind kind;
  std::string title;
  std::string subtitle;
  std::string iconName;
};

// The drawer's flags, read from the shared state when the drawer is built.
struct IssueFlags {
  bool gpsPermissionDenied = false;
  bool gpsDisabled = false;
  bool dataMissing = false;
  bool dataExpired = false;
  bool termsSigned = true;
  bool noGpsLock = false;
  bool operator==(const IssueFlags&) const = default;
};

// The rows of the open issues, in the drawer's order.
std::vector<IssueRow> openIssues(const IssueFlags& flags);

// The issues button: a red alert sign on a black disc while `show`, nothing otherwise.
class WarningsButtonWidget : public Gtk::Button {
 public:
  WarningsButtonWidget();
  void setShow(bool show);
  bool shown() const { return show_; }

 private:
  bool show_ = false;
  Gtk::Image icon_;
};

// What the drawer's rows do; the map screen fills these in.
struct WarningsActions {
  std::function<void()> openAppSettings;       // the desktop's privacy (location) settings
  std::function<void()> openLocationSettings;  // the desktop's location settings
  std::function<void(const std::string& route)> push;
  std::function<void()> close;
};

class WarningsWidget : public Gtk::ScrolledWindow {
 public:
  explicit WarningsWidget(WarningsActions actions = {});
  void setActions(WarningsActions actions) { actions_ = std::move(actions); }
  // Rebuilds the list from the flags of this moment.
  void setFlags(const IssueFlags& flags);
  const IssueFlags& flags() const { return flags_; }
  // The titles of the rows shown, header first.
  std::vector<std::string> rowTitles() const;
  // Acts as a tap on the row of that issue; false when the row is not shown.
  bool activate(IssueKind kind);

 private:
  void onRowActivated(Gtk::ListBoxRow* row);
  void act(IssueKind kind);

  WarningsActions actions_;
  IssueFlags flags_;
  Gtk::ListBox list_;
  std::vector<IssueRow> rows_;
};

}  // namespace brenmoor
