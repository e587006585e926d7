#pragma once
// The documents screen: a two-column grid of the built-in weather charts (fetched through the
// picture cache), the user database and the user's own files, limited to one group by a drop-down
// (the setting "key-document-page-v1"); pictures zoom in place and open full screen, text files open
// as a page, a GeoJSON file loads into the map's GeoJSON layer, own files are deleted by a swipe,
// and Import copies a chosen file into the data folder. The folder is listed again at every
// rebuild. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>
#include <vector>

#include "brenmoor/core/file_cache_manager.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/tools/documents.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "platform/async/liveness.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/screen.h"
#include "brenmoor/tools/picture_zoom_view.h"

namespace brenmoor {

class DocumentsScreen : public platform::ui::Screen {
 public:
  static constexpr int kTileWidth = 256;
  static constexpr int kTileHeight = 128;
  static constexpr const char* kImportTooltip = "Import text (.txt), GeoJSON (.geojson), user data (user.db)";

  // One tile of the grid.
  struct Tile {
    Document document;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 2};
    std::unique_ptr<PictureZoomView> picture;  // pictures
    std::unique_ptr<Gtk::Button> icon;                // other user entries
    std::unique_ptr<DeleteSwipe> remove;              // own files
    Gtk::Label name;
  };

  // `cache` serves the built-in charts' pictures; none: they stay without a picture.
  DocumentsScreen(Storage& storage, FileCacheManager* cache,
                  platform::ui::FilePicker picker = platform::ui::desktopFilePicker());
  ~DocumentsScreen() override;
  Gtk::Widget& widget() override { return stack_; }
  // A picture or text page goes back to the grid.
  bool onBack() override;

  void setFilePicker(platform::ui::FilePicker picker) { picker_ = std::move(picker); }
  int listingsDone() const { return listingsDone_; }
  int importsDone() const { return importsDone_; }
  int geoJsonDone() const { return geoJsonDone_; }

  // What the tests drive and read.
  const std::vector<Document>& documents() const { return documents_; }
  const std::vector<std::unique_ptr<Tile>>& tiles() const { return tiles_; }
  Tile* tile(const std::string& name);
  Gtk::Button& importButton() { return import_; }
  TextSelector& groupSelector() { return groups_; }
  // "grid", "picture" or "text".
  std::string page() const { return stack_.get_visible_child_name(); }
  PictureZoomView& fullPicture() { return full_; }
  Gtk::Label& textTitle() { return textTitle_; }
  Gtk::Label& textBody() { return textBody_; }

 private:
  void build();
  platform::Task<void> list(platform::Liveness::Watch latest);
  void makeContent(const std::vector<std::string>& names);
  std::unique_ptr<Tile> smallImage(const Document& d);
  platform::Task<void> loadPicture(PictureZoomView* view, Document d);
  void open(const Document& d);
  platform::Task<void> showText(Document d);
  platform::Task<void> loadGeoJson(Document d);
  platform::Task<void> importFile();
  platform::Task<void> importUserDatabase(std::string path);
  platform::Task<void> deleteFile(Document d);
  void toast(const std::string& text);

  Storage& storage_;
  FileCacheManager* cache_;
  platform::ui::FilePicker picker_;
  platform::Liveness alive_;
  std::vector<Document> documents_;
  int listingsDone_ = 0;
  int importsDone_ = 0;
  int geoJsonDone_ = 0;

  Gtk::Stack stack_;
  ToolPage page_{"Documents"};
  Gtk::Button import_{"Import"};
  TextSelector groups_;
  Gtk::FlowBox grid_;
  std::vector<std::unique_ptr<Tile>> tiles_;

  ToolPage picturePage_{""};
  PictureZoomView full_{/*wheelZooms=*/true};
  ToolPage textPage_{""};
  Gtk::Label& textTitle_ = textPage_.title();
  Gtk::ScrolledWindow textScroll_;
  Gtk::Label textBody_;
};

}  // namespace brenmoor
