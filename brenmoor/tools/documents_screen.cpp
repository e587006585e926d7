/*
 * Keeps three pages in a stack, grid, picture and text, and fills the grid from a folder listing
 * joined to the built-in charts. build() starts the listing, makeContent() then replaces the
 * documents, the group choice and the tiles, and each picture tile loads its own content
 * afterwards. A change of group, an import and a deletion all end in build(), so the folder and
 * the stored group setting decide what is shown. Work that waits runs as detached coroutines,
 * which check alive_ after a wait before they touch a widget.
 */
#include "brenmoor/tools/documents_screen.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/cssprovider.h>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/core/constants.h"
#include "brenmoor/core/path_utils.h"
#include "brenmoor/tools/tool_read.h"
#include "platform/async/worker.h"
#include "platform/text/utf8.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

using PixbufPtr = std::shared_ptr<GdkPixbuf>;

// The picture of a file, decoded on a worker; null when it is no picture.
platform::Task<PixbufPtr> _decode(std::string path) {
  // The path is captured by value because the job runs on another thread. A failed load gives a
  // null pixbuf and an error, which is freed here and reported only as the null result.
  auto job = [path]() -> PixbufPtr {
    GError* error = nullptr;
    GdkPixbuf* p = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    // A shared_ptr with its own deleter calls it for a null pointer too, hence the test before the
    // unref.
    return PixbufPtr(p, [](GdkPixbuf* q) {
      if (q != nullptr) g_object_unref(q);
    });
  };
  auto decoding = platform::WorkerPool::shared().run(std::move(job));
  co_return co_await decoding;
}

// The names of the chart manifests, which an import must not write over.
std::vector<std::string> _manifestNames() {
  std::vector<std::string> names;
  for (const auto& category : ChartCatalogue::allCharts()) {
    for (const auto& chart : category->charts) names.push_back(chart->filename);
  }
  return names;
}

// Text is tested before JSON, as in open(), so the icon agrees with what a click does. The last
// icon marks the files a click does nothing with.
const char* _iconOf(const Document& d) {
  if (PathUtils::isTextFile(d.url)) return "text-x-generic-symbolic";
  if (PathUtils::isJSONFile(d.url)) return "mark-location-symbolic";
  return "folder-documents-symbolic";
}

}  // namespace

DocumentsScreen::DocumentsScreen(Storage& storage, FileCacheManager* cache, platform::ui::FilePicker picker)
    : storage_(storage), cache_(cache), picker_(std::move(picker)), groups_([this](const std::string& group) {
        // The group is handed to the settings before build(), since makeContent() reads it back
        // from there and not from this argument.
        platform::detach(storage_.settings.setDocumentPage(group), "storing the documents group");
        build();
      }) {
  import_.set_relief(Gtk::RELIEF_NONE);
  import_.set_tooltip_text(kImportTooltip);
  import_.signal_clicked().connect([this] { platform::detach(importFile(), "importing a document"); });
  page_.actions().pack_start(import_, Gtk::PACK_SHRINK);
  page_.actions().pack_start(groups_, Gtk::PACK_SHRINK);
  grid_.set_selection_mode(Gtk::SELECTION_NONE);
  // Equal minimum and maximum keep two columns at any window width.
  grid_.set_min_children_per_line(2);
  grid_.set_max_children_per_line(2);
  grid_.set_homogeneous(true);
  // Rows keep their natural height at the top instead of stretching over the viewport when there
  // are few tiles.
  grid_.set_valign(Gtk::ALIGN_START);
  grid_.set_border_width(6);
  page_.setScrollingBody(grid_);

  picturePage_.body().pack_start(full_, Gtk::PACK_EXPAND_WIDGET);
  textBody_.set_xalign(0);
  textBody_.set_yalign(0);
  textBody_.set_line_wrap(true);
  textBody_.set_selectable(true);
  textBody_.set_margin_start(10);
  textBody_.set_margin_end(10);
  // Without horizontal scrolling the label gets the page's width and has to wrap its lines.
  textScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  textScroll_.add(textBody_);
  textPage_.body().pack_start(textScroll_, Gtk::PACK_EXPAND_WIDGET);

  stack_.add(page_.root(), "grid");
  stack_.add(picturePage_.root(), "picture");
  stack_.add(textPage_.root(), "text");
  // A stack switches only to a child that is itself visible, so the pages are shown before one is
  // chosen.
  stack_.show_all();
  stack_.set_visible_child("grid");
  build();
}

// Coroutines still waiting hold watches on alive_; ending it makes them return instead of using
// the destroyed widgets.
DocumentsScreen::~DocumentsScreen() { alive_.end(); }

// False on the grid tells the caller that there was nothing to go back from. Leaving a page also
// drops the full-size picture and the text, and a text still being read finds the page changed and
// is discarded.
bool DocumentsScreen::onBack() {
  if (page() == "grid") return false;
  stack_.set_visible_child("grid");
  full_.setPicture({});
  textBody_.set_text("");
  return true;
}

// Searches the shown group only, and gives null when no tile has the name. The pointer holds until
// the next makeContent().
DocumentsScreen::Tile* DocumentsScreen::tile(const std::string& name) {
  for (auto& t : tiles_) {
    if (t->document.name == name) return t.get();
  }
  return nullptr;
}

void DocumentsScreen::toast(const std::string& text) { platform::ui::showToast(stack_, text); }

// next() outdates the watches of earlier builds, so when two builds overlap only the later listing
// reaches the grid.
void DocumentsScreen::build() { platform::detach(list(alive_.next()), "listing the documents"); }

platform::Task<void> DocumentsScreen::list(platform::Liveness::Watch latest) {
  auto listing = PathUtils::getDocumentsNames(storage_.dataDir);
  const std::vector<std::string> names = co_await listing;
  // A listing overtaken by a newer build, or by the end of the screen, is dropped and not counted.
  if (!latest.current()) co_return;
  ++listingsDone_;
  makeContent(names);
}

void DocumentsScreen::makeContent(const std::vector<std::string>& names) {
  documents_ = Documents::make(Documents::builtIn(storage_.settings.getServiceUrl(Service::AviationWeather),
                                                  storage_.settings.getServiceUrl(Service::RadarImage)),
                               storage_.dataDir, names);
  const std::string selected = storage_.settings.getDocumentPage();
  groups_.setItems(Documents::groups(documents_), selected);

  // The FlowBox puts each box into a cell of its own, and get_children() returns those cells. They
  // are removed while the tiles still own the boxes, as destroying a box alone would leave its
  // empty cell behind.
  for (Gtk::Widget* child : grid_.get_children()) grid_.remove(*child);
  tiles_.clear();
  for (const auto& d : Documents::inGroup(documents_, selected)) {
    auto t = smallImage(d);
    grid_.add(t->box);
    tiles_.push_back(std::move(t));
  }
  // The constructor's show_all() ran before these tiles existed.
  grid_.show_all();
}

// A built-in chart gets a picture view whatever its address looks like; a user entry gets one only
// if its path is that of a picture, else an icon button. The user database therefore shows as an
// icon, and without a delete control.
std::unique_ptr<DocumentsScreen::Tile> DocumentsScreen::smallImage(const Document& d) {
  auto t = std::make_unique<Tile>();
  t->document = d;
  const bool user = Documents::isUserEntry(d);
  if (!user || PathUtils::isPictureFile(d.url)) {
    t->picture = std::make_unique<PictureZoomView>(/*wheelZooms=*/false);
    t->picture->set_size_request(kTileWidth, kTileHeight);
    // The raw view pointer is owned by the same tile as this handler's signal, so the two go
    // together.
    t->picture->signalTapped().connect([this, view = t->picture.get(), name = d.name] {
      // A tap before the picture has arrived, or after its loading failed, does nothing.
      if (!view->hasPicture()) return;
      full_.setPicture(view->picture());
      picturePage_.title().set_text(name);
      stack_.set_visible_child("picture");
    });
    t->box.pack_start(*t->picture, Gtk::PACK_SHRINK);
    // The view lives on the heap, so its address stays the same when the tile is moved into
    // tiles_.
    platform::detach(loadPicture(t->picture.get(), d), "loading a document picture");
  } else {
    // A framed icon a fifth of the window wide.
    t->icon = std::make_unique<Gtk::Button>();
    t->icon->set_relief(Gtk::RELIEF_NONE);
    t->icon->get_style_context()->add_class("brenmoor-document-icon");
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".brenmoor-document-icon { border: 1px solid @theme_selected_bg_color; border-radius: 10px; }");
    t->icon->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    t->icon->set_margin_start(10);
    t->icon->set_margin_end(10);
    t->icon->set_margin_top(10);
    t->icon->set_margin_bottom(10);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(_iconOf(d), Gtk::ICON_SIZE_DIALOG);
    WindowMetrics metrics;
    if (auto* top = stack_.get_toplevel()) metrics.width = top->get_allocated_width();
    // A fifth of the width, but at least 16: a width of 1000 gives 200, while 50 would give 10 and
    // is raised to 16, as can happen before the window has its size.
    image->set_pixel_size(std::max(16, static_cast<int>(Constants::screenWidth(metrics) / 5)));
    t->icon->add(*image);
    t->icon->set_size_request(kTileWidth, kTileHeight);
    // The document is captured by copy, since d refers to an element of a temporary list that is
    // gone once makeContent() has finished its loop.
    t->icon->signal_clicked().connect([this, d] { open(d); });
    t->box.pack_start(*t->icon, Gtk::PACK_SHRINK);
  }
  if (Documents::isDeletable(d)) {
    t->remove = std::make_unique<DeleteSwipe>();
    t->remove->set_halign(Gtk::ALIGN_CENTER);
    t->remove->signalSwiped().connect([this, d] { platform::detach(deleteFile(d), "deleting a document"); });
    t->box.pack_start(*t->remove, Gtk::PACK_SHRINK);
  }
  t->name.set_text(d.name);
  // Cutting the middle keeps both the start and the extension readable: a notes picture's name has
  // 36 characters, more than the 30 asked for here.
  t->name.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  t->name.set_max_width_chars(30);
  t->box.pack_start(t->name, Gtk::PACK_SHRINK);
  return t;
}

// Resolves the document to a local file, through the cache for a built-in chart and directly for a
// user entry, then decodes it. Every failure leaves the tile in place without a picture. The view
// is a bare pointer that a rebuild destroys, so the watch is tested after each wait.
platform::Task<void> DocumentsScreen::loadPicture(PictureZoomView* view, Document d) {
  // The tiles of an older build are gone when a newer one has started.
  auto latest = alive_.watch();
  std::string path = d.url;
  if (!Documents::isUserEntry(d)) {
    if (cache_ == nullptr) co_return;
    auto fetching = cache_->getSingleFile(d.url);
    const std::optional<std::string> file = co_await fetching;
    if (!latest.current()) co_return;
    if (!file) {
      platform::log::debug("no picture for the document " + d.name + " from " + d.url);
      co_return;
    }
    path = *file;
  }
  auto decoding = _decode(path);
  const PixbufPtr picture = co_await decoding;
  if (!latest.current()) co_return;
  if (!picture) {
    platform::log::debug("the document " + d.name + " is no picture this program can show");
    co_return;
  }
  // The wrapper takes over one reference, while the shared_ptr gives up its own when it goes; the
  // extra reference pays for the wrapper.
  view->setPicture(Glib::wrap(GDK_PIXBUF(g_object_ref(picture.get()))));
}

void DocumentsScreen::open(const Document& d) {
  if (PathUtils::isTextFile(d.url)) {
    platform::detach(showText(d), "showing a text document");
  } else if (PathUtils::isJSONFile(d.url)) {
    platform::detach(loadGeoJson(d), "loading a GeoJSON document");
  }
  // KML tracks and the user database: nothing.
}

// The page opens empty at once and is filled when the worker has read the file. An unreadable file
// leaves it empty under its title.
platform::Task<void> DocumentsScreen::showText(Document d) {
  auto alive = alive_.watch();
  textTitle_.set_text(d.name);
  textBody_.set_text("");
  stack_.set_visible_child("text");
  auto job = [path = d.url] { return readWholeFile(path); };
  auto reading = platform::WorkerPool::shared().run(std::move(job));
  const std::optional<std::string> bytes = co_await reading;
  // The answer may come late: if a.txt is opened, left, and b.txt opened, the bytes of a.txt find
  // the title b.txt and are dropped. alive is tested first because the other two tests read
  // widgets.
  if (!alive || page() != "text" || textTitle_.get_text() != d.name) co_return;
  if (!bytes) {
    platform::log::info("the text document cannot be read: " + d.url);
    co_return;
  }
  // One character per byte.
  textBody_.set_text(platform::text::latin1ToUtf8(*bytes));
}

platform::Task<void> DocumentsScreen::loadGeoJson(Document d) {
  auto alive = alive_.watch();
  toast("Parsing GeoJSON file.");
  auto job = [path = d.url] { return readWholeFile(path); };
  auto reading = platform::WorkerPool::shared().run(std::move(job));
  const std::optional<std::string> text = co_await reading;
  if (!alive) co_return;
  // A file that cannot be read and one that is not UTF-8 both skip the parser and end in the error
  // message.
  bool ok = text && platform::text::isValidUtf8(*text);
  if (ok) {
    try {
      auto parsing = storage_.geoJsonParser.parse(*text);
      co_await parsing;
    } catch (const std::exception&) {
      platform::log::exception("reading the GeoJSON document " + d.name, std::current_exception());
      ok = false;
    }
  }
  // Parsing was a second wait, so the screen may have gone since the first test. The counter below
  // counts failed readings too.
  if (!alive) co_return;
  ++geoJsonDone_;
  toast(ok ? "GeoJSON file read. Shapes will appear on the map when GeoJSON layer is On."
           : "Error reading the GeoJSON file.");
}

// A cancelled choice, a refused name and a failed copy also reach the end, where the group is set
// to the user's documents and the grid rebuilt.
platform::Task<void> DocumentsScreen::importFile() {
  auto alive = alive_.watch();
  auto picking = picker_(stack_, platform::ui::FileChoice{"Import", {}});
  const std::optional<std::string> path = co_await picking;
  if (!alive) co_return;
  if (path) {
    switch (DocumentImport::kindOf(*path, storage_.dataDir, _manifestNames())) {
      case DocumentImport::Kind::Copy:
        try {
          auto copying = DocumentImport::copyIn(*path, storage_.dataDir);
          co_await copying;
        } catch (const std::exception&) {
          // The grid shows what the folder holds.
          platform::log::exception("importing " + *path, std::current_exception(), true);
        }
        break;
      case DocumentImport::Kind::UserDatabase: {
        auto replacing = importUserDatabase(*path);
        co_await replacing;
        break;
      }
      case DocumentImport::Kind::Itself:
        platform::log::debug("a document imported onto itself: " + *path);
        break;
      case DocumentImport::Kind::Refused:
        toast(PathUtils::filename(*path) + " is one of this program's own files and cannot be imported.");
        break;
    }
    // The copy or the replacement may have outlasted the screen, whose members are used from here
    // on.
    if (!alive) co_return;
  }
  ++importsDone_;
  platform::detach(storage_.settings.setDocumentPage(Documents::kUserDocs), "storing the documents group");
  build();
}

// The order matters: the database is replaced first, then the settings are read from it, and only
// then are units and theme derived from those settings. A refusal returns before any of these is
// touched.
platform::Task<void> DocumentsScreen::importUserDatabase(std::string path) {
  auto alive = alive_.watch();
  std::optional<std::string> refused;
  try {
    auto replacing = DocumentImport::replaceUserDatabase(path, storage_.dataDir, storage_.userDatabase());
    refused = co_await replacing;
  } catch (const std::exception&) {
    platform::log::exception("replacing the user database", std::current_exception(), true);
    // Worded to complete the message below, like the reasons given by the check.
    refused = "it could not be put in place";
  }
  if (refused) {
    if (alive) toast("The user data was not imported: " + *refused + ".");
    co_return;
  }
  // The settings of the new database take effect.
  try {
    auto reloading = storage_.settings.reloadSettings();
    co_await reloading;
  } catch (const std::exception&) {
    platform::log::exception("loading the imported settings", std::current_exception(), true);
  }
  // A new object is put in place rather than the old one changed, so a holder of the earlier
  // pointer keeps consistent units.
  storage_.units = std::make_shared<const UnitConversion>(storage_.settings.unitSystem);
  if (storage_.themeNotifier) {
    storage_.themeNotifier->setValue(storage_.settings.isLightMode() ? AppTheme::light : AppTheme::dark);
  }
  if (alive) toast("User data imported.");
}

// The document is taken by value because the rebuild destroys the tile whose swipe started this.
// The grid is rebuilt after a failure too, and then shows the file again.
platform::Task<void> DocumentsScreen::deleteFile(Document d) {
  auto alive = alive_.watch();
  try {
    auto deleting = PathUtils::deleteFile(d.url);
    co_await deleting;
  } catch (const std::exception&) {
    platform::log::exception("deleting " + d.url, std::current_exception(), true);
  }
  if (alive) build();
}

}  // namespace brenmoor
