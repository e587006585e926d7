/*
 * Lets the user enter, replace or remove the overlay key. Each edit runs entryAcceptable() to
 * enable or disable Save, and save() checks again because it can be reached without the button.
 * The lookup of a kept key and the storing of a new one may both finish after the dialog is gone,
 * so their callbacks must allow for that.
 */
#include "brenmoor/shell/api_key_dialog.h"

#include "brenmoor/core/app_settings.h"
#include "brenmoor/map/map_layers.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {
// Text made only of blanks becomes "", the same as an empty entry. For " ab " the first kept index
// is 1 and the last 2, giving length 2.
std::string trimmed(const Glib::ustring& text) {
  std::string s = text.raw();
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}
}  // namespace

ApiKeyDialog::ApiKeyDialog(Gtk::Window* parent, AppSettings& settings,
                           std::function<void(const std::string&)> onSaved)
    : Gtk::Dialog("Overlay API key", true), settings_(settings), onSaved_(std::move(onSaved)) {
  if (parent) set_transient_for(*parent);
  set_default_size(420, -1);
  hint_.set_text("The aeronautical overlay layer needs the service's API key (32 hexadecimal digits).");
  hint_.set_line_wrap(true);
  hint_.set_xalign(0);
  entry_.set_visibility(false);  // a secret: not shown on screen
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  // Counted before trimming, so a 32-digit key pasted with a few blanks around it still fits.
  entry_.set_max_length(64);
  entry_.set_activates_default(true);
  entry_.set_placeholder_text("API key");
  entry_.signal_changed().connect(sigc::mem_fun(*this, &ApiKeyDialog::onChanged));
  auto* area = get_content_area();
  area->set_spacing(8);
  area->set_border_width(12);
  area->pack_start(hint_, Gtk::PACK_SHRINK);
  area->pack_start(entry_, Gtk::PACK_SHRINK);
  add_button("Cancel", Gtk::RESPONSE_CANCEL);
  saveButton_ = add_button("Save", Gtk::RESPONSE_OK);
  set_default_response(Gtk::RESPONSE_OK);
  show_all_children();

  // Shows that a key is kept without showing the key itself.
  auto alive = alive_.watch();
  auto lookup = settings_.getOverlayApiKey();
  lookup.onDone([this, alive, lookup] {
    // Must come before any member is touched, as `this` may no longer exist.
    if (!alive) return;
    try {
      if (!lookup.get().empty() && entry_.get_text().empty()) entry_.set_placeholder_text("A key is kept");
    } catch (const std::exception&) {
      platform::log::exception("looking up the kept overlay key", std::current_exception());
    }
  });
  // Sets the button's first state: an empty entry is acceptable, so Save starts enabled.
  onChanged();
}

ApiKeyDialog::~ApiKeyDialog() = default;

bool ApiKeyDialog::entryAcceptable() const {
  const std::string key = trimmed(entry_.get_text());
  return key.empty() || isValidOverlayApiKey(key);
}

void ApiKeyDialog::onChanged() {
  if (saveButton_) saveButton_->set_sensitive(entryAcceptable());
}

bool ApiKeyDialog::save() {
  if (!entryAcceptable()) return false;
  const std::string key = trimmed(entry_.get_text());
  auto stored = settings_.setOverlayApiKey(key);
  // Copied so that the callback does not reach through `this`.
  auto onSaved = onSaved_;
  stored.onDone([onSaved, key] {
    if (onSaved) onSaved(key);
  });
  return true;
}

void ApiKeyDialog::on_response(int responseId) {
  // A refused save keeps the dialog open for correction; any other response hides it without
  // saving.
  if (responseId == Gtk::RESPONSE_OK && !save()) return;
  hide();
}

}  // namespace brenmoor
