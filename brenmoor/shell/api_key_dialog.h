#pragma once
// The dialog in which the user enters the aeronautical overlay service's API key. The key is kept
// through the desktop's Secret Service (AppSettings::setOverlayApiKey), never in the settings table.
// Only a well-formed key (32 hexadecimal digits) can be saved; an empty entry removes the key.

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/async/liveness.h"

namespace brenmoor {

class AppSettings;

class ApiKeyDialog : public Gtk::Dialog {
 public:
  // `onSaved` runs with the stored key once the Secret Service has taken it.
  ApiKeyDialog(Gtk::Window* parent, AppSettings& settings, std::function<void(const std::string&)> onSaved);
  ~ApiKeyDialog() override;

  Gtk::Entry& entry() { return entry_; }
  // Whether the text in the entry may be saved.
  bool entryAcceptable() const;
  // Saves what the entry holds when it is acceptable (as the Save button does); false otherwise.
  bool save();

 protected:
  void on_response(int responseId) override;

 private:
  void onChanged();

  AppSettings& settings_;
  std::function<void(const std::string&)> onSaved_;
  Gtk::Label hint_;
  Gtk::Entry entry_;
  Gtk::Button* saveButton_ = nullptr;
  platform::Liveness alive_;
};

}  // namespace brenmoor
