#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "map_test_support.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "platform/map/image_decode.h"
#include "platform/map/lru_cache.h"
#include "platform/map/pixel_canvas.h"
#include "platform/map/tile_layer.h"
#include "platform/map/tile_provider.h"
#include "platform/map/tile_store.h"
#include "platform/time/clock.h"
#include "tests/platform/image/picture_files.h"

using namespace platform::map;
using maptest::Canvas;
using maptest::TempDir;
using platform::testing::runTask;
using platform::testing::runUntil;

namespace {

// Every tile gets a colour of its own, from its column and its row counted from the north.
std::uint32_t tileColour(int x, int y) { return 0xFF000000u | (std::uint32_t(20 + x * 25) << 16) | (std::uint32_t(20 + y * 25) << 8) | 200u; }

std::string tileWebp(int x, int y) {
  const std::uint32_t c = tileColour(x, y);
  return maptest::solidWebp(256, 256, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// The camera whose centre is the north-west corner of tile (z, x, y): that tile fills the bottom-right
// quarter of a 512 × 512 view.
MapCamera cornerCamera(int z, int x, int y, double zoom) {
  return MapCamera{tileNorthWest({z, x, y}), zoom, 0, 512, 512};
}

// Paints the layer, waits for what it asked for, and paints again.
void paintSettled(TileLayer& layer, const MapCamera& camera, Canvas& canvas) {
  layer.paint(canvas.cr(), camera);
  ASSERT_TRUE(runUntil([&] { return layer.pendingCount() == 0; }));
  layer.paint(canvas.cr(), camera);
}

}  // namespace

TEST(TileTemplates, ColumnsRowsAndTmsFlip) {
  const TileId t{10, 511, 340};
  EXPECT_EQ(expandTileTemplate("/{z}/{x}/{y}.png", t, false), "/10/511/340.png");
  // WMTS puts the row before the column; the template says where each goes.
  EXPECT_EQ(expandTileTemplate("/tile/1.0.0/Topo/default/default028mm/{z}/{y}/{x}.png", t, false),
            "/tile/1.0.0/Topo/default/default028mm/10/340/511.png");
  EXPECT_EQ(expandTileTemplate("tiles/3/{z}/{x}/{y}.webp", t, true), "tiles/3/10/511/683.webp");
  EXPECT_EQ(expandTileTemplate("{z}{z}", {0, 0, 0}, true), "00");
}

TEST(ImageDecode, WebpIsDecodedPremultipliedInCairosOrder) {
  const std::string bytes = maptest::solidWebp(4, 3, 200, 100, 50, 128);
  auto s = decodeWebp(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(cairo_image_surface_get_format(s.get()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(s.get()), 4);
  EXPECT_EQ(cairo_image_surface_get_height(s.get()), 3);
  const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s.get()));
  // 200·128/255 ≈ 100, 100·128/255 ≈ 50, 50·128/255 ≈ 25.
  EXPECT_TRUE(maptest::near(px[5], 0x80643219u)) << std::hex << px[5];
  // decodeImage recognises WebP and PNG by their bytes.
  EXPECT_TRUE(decodeImage(bytes));
  auto png = decodeImage(maptest::solidPng(2, 2, 0x80FF0000));
  ASSERT_TRUE(png);
  const auto* pp = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png.get()));
  EXPECT_TRUE(maptest::near(pp[0], 0x80800000u)) << std::hex << pp[0];
  for (std::string bad : {std::string(), std::string("RIFF\x10\0\0\0WEBPVP8 garbage", 24), std::string("not a picture")}) {
    EXPECT_FALSE(decodeImage(bad));
  }
  EXPECT_FALSE(loadImageFile("/nonexistent/tile.webp"));
}

TEST(ImageDecode, TilesOverTheLimitAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  };
  const Case cases[] = {
      {"WebP at the limit", maptest::solidWebp(kMaxTileSide, kMaxTileSide, 1, 2, 3), true},
      {"WebP one column over", maptest::solidWebp(kMaxTileSide + 1, 16, 1, 2, 3), false},
      {"WebP of 2048 x 2048", maptest::solidWebp(2048, 2048, 1, 2, 3), false},
      {"WebP header of 8192 x 8192", picturetest::webpHeader(8192, 8192), false},
      {"PNG at the limit", picturetest::blackPng(kMaxTileSide, kMaxTileSide), true},
      {"PNG one row over", picturetest::blackPng(16, kMaxTileSide + 1), false},
  };
  for (const auto& c : cases) {
    auto surface = decodeImage(c.bytes);
    EXPECT_EQ(bool(surface), c.taken) << c.name;
    if (surface) {
      EXPECT_EQ(cairo_image_surface_get_height(surface.get()), kMaxTileSide) << c.name;
    }
  }
}

TEST(LruCache, EvictsTheLeastRecentlyUsed) {
  LruCache<int, std::string> c(2);
  c.put(1, "a");
  c.put(2, "b");
  ASSERT_TRUE(c.get(1));  // 1 is now the most recent
  c.put(3, "c");
  EXPECT_TRUE(c.contains(1));
  EXPECT_FALSE(c.contains(2));
  EXPECT_TRUE(c.contains(3));
  c.put(1, "A");  // replacing keeps the size
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(*c.peek(1), "A");
}

TEST(LruCache, WeighsItsEntriesAndSparesThoseKept) {
  // Entries cost their text's length; at most 10 in all.
  LruCache<int, std::string> c(10, [](const std::string& v) { return v.size(); });
  c.put(1, "aaaa");
  c.put(2, "bbbb");
  c.put(3, "cc");
  EXPECT_EQ(c.total(), 10u);
  c.put(4, "dd");  // 12: the least recent goes
  EXPECT_FALSE(c.contains(1));
  EXPECT_EQ(c.total(), 8u);
  // Those kept stay, even over the capacity; the others go first.
  auto keep = [](int k) { return k == 2 || k == 3; };
  c.put(5, "eeeeee", keep);
  EXPECT_TRUE(c.contains(2) && c.contains(3) && c.contains(5));
  EXPECT_FALSE(c.contains(4));
  EXPECT_EQ(c.total(), 12u);
  // The entry just put stays whatever it costs; replacing one re-weighs it.
  c.put(6, std::string(50, 'f'));
  EXPECT_EQ(c.size(), 1u);
  c.put(6, "f");
  EXPECT_EQ(c.total(), 1u);
  c.erase(6);
  EXPECT_EQ(c.total(), 0u);
}

TEST(TileStore, StalenessByAFixedPeriodAndPurge) {
  TempDir dir;
  platform::FakeClock clock;
  const std::int64_t day = 86400000;
  TileStore store(dir / "osm", 30 * day, clock);
  const std::string url = "https://tiles.example/5/3/9.png?apiKey=0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(store.write(url, "old", clock.nowMs()));
  clock.advanceMs(10 * day);
  ASSERT_TRUE(store.write("https://tiles.example/5/3/10.png", "new", clock.nowMs()));

  auto e = store.read(url, clock.nowMs());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->bytes, "old");
  EXPECT_FALSE(e->stale);
  clock.advanceMs(20 * day + 1);  // the first is now 30 days and 1 ms old
  e = store.read(url, clock.nowMs());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->stale);
  EXPECT_FALSE(store.read("https://tiles.example/5/3/10.png", clock.nowMs())->stale);
  EXPECT_FALSE(store.read("https://tiles.example/never", clock.nowMs()));

  // File names carry neither the address nor its key.
  for (const auto& name : maptest::listDir(store.folder())) {
    EXPECT_EQ(name.size(), 64u + 5u) << name;
    EXPECT_EQ(name.find("0123456789abcdef0123456789abcdef"), std::string::npos);
    EXPECT_EQ(name.find("tiles"), std::string::npos);
  }

  // A file the store did not write is never removed, by purge or by clear.
  maptest::writeFile(store.folder() + "/notes.txt", "mine");
  EXPECT_EQ(store.purgeStale(clock.nowMs()), 1u);
  EXPECT_FALSE(store.read(url, clock.nowMs()));
  EXPECT_TRUE(store.read("https://tiles.example/5/3/10.png", clock.nowMs()));
  EXPECT_EQ(store.clear(), 1u);
  EXPECT_EQ(maptest::listDir(store.folder()), std::vector<std::string>{"notes.txt"});
}

TEST(TileStore, WithoutAStalePeriodNothingGoesStaleAndOpenPurges) {
  TempDir dir;
  platform::FakeClock clock;
  {
    TileStore forever(dir / "openaip", std::nullopt, clock);
    forever.write("a", "1", clock.nowMs());
    clock.advanceMs(1000LL * 86400000);
    EXPECT_FALSE(forever.read("a", clock.nowMs())->stale);
    EXPECT_EQ(forever.purgeStale(clock.nowMs()), 0u);
  }
  {
    TileStore day(dir / "radar0", 1000, clock);
    day.write("old", "1", clock.nowMs() - 5000);
    day.write("fresh", "2", clock.nowMs());
  }
  // Opening a store drops its stale tiles in the background.
  auto reopened = TileStore::open(dir / "radar0", 1000, clock);
  ASSERT_TRUE(runUntil([&] { return maptest::listDir(dir / "radar0").size() == 1; }));
  EXPECT_TRUE(reopened->read("fresh", clock.nowMs()));
  EXPECT_EQ(runTask(reopened->clearAsync()), 1u);
}

TEST(FileTiles, TmsRowsFromTheSouthAndPlaceholders) {
  TempDir dir;
  // Files for the four tiles around tile (3, 4, 2)'s corner, stored with rows counted from the south;
  // tile (3, 3, 1) is missing and gets the placeholder.
  for (auto [x, y] : {std::pair{4, 1}, {3, 2}, {4, 2}}) {
    maptest::writeFile(dir / ("tiles/7/3/" + std::to_string(x) + "/" + std::to_string(tmsRow(3, y)) + ".webp"),
                       tileWebp(x, y));
  }
  maptest::writeFile(dir / "dl_ne.png", maptest::solidPng(64, 64, 0xFF00FF00));
  std::vector<TileId> askedForPlaceholder;
  FileTileOptions o;
  o.pathTemplate = dir / "tiles/7/{z}/{x}/{y}.webp";
  o.tmsRows = true;
  const std::string placeholder = dir / "dl_ne.png";
  o.placeholderPath = [placeholder](const TileId&) { return placeholder; };
  TileLayer layer(std::make_shared<FileTileProvider>(o), {.maxNativeZoom = 3});
  Canvas canvas(512, 512);
  paintSettled(layer, cornerCamera(3, 4, 2, 3), canvas);
  EXPECT_EQ(canvas.at(384, 384), tileColour(4, 2));
  EXPECT_EQ(canvas.at(384, 128), tileColour(4, 1));
  EXPECT_EQ(canvas.at(128, 384), tileColour(3, 2));
  EXPECT_EQ(canvas.at(128, 128), 0xFF00FF00u);  // the 64-pixel placeholder, stretched over the tile
  EXPECT_EQ(canvas.at(5, 5), 0xFF00FF00u);

  // Over-zoom: at zoom 4.2 the layer still draws zoom-3 tiles, scaled up about the centre.
  EXPECT_EQ(layer.tileZoomFor(4.2), 3);
  EXPECT_EQ(layer.tileZoomFor(2.4), 2);
  Canvas zoomed(512, 512);
  paintSettled(layer, cornerCamera(3, 4, 2, 4.2), zoomed);
  EXPECT_EQ(zoomed.at(300, 300), tileColour(4, 2));
  EXPECT_EQ(zoomed.at(500, 500), tileColour(4, 2));
  EXPECT_EQ(zoomed.at(200, 300), tileColour(3, 2));
}

TEST(FileTiles, TurnedViewportIsCoveredAndMissingTilesStayEmptyWithoutPlaceholder) {
  TempDir dir;
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) maptest::writeFile(dir / ("t/3/" + std::to_string(x) + "/" + std::to_string(y) + ".webp"), tileWebp(x, y));
  }
  FileTileOptions o;
  o.pathTemplate = dir / "t/{z}/{x}/{y}.webp";
  TileLayer layer(std::make_shared<FileTileProvider>(o), {.maxNativeZoom = 3});
  MapCamera cam = cornerCamera(3, 4, 4, 3);
  cam.rotation = 45;
  Canvas canvas(512, 512);
  paintSettled(layer, cam, canvas);
  // Every corner of the turned view shows some tile (opaque), none is left uncovered.
  for (auto [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}}) EXPECT_EQ(canvas.at(x, y) >> 24, 0xFFu);
  // Turned tiles meet without a seam: no pixel of the view, along their edges or anywhere, is left
  // uncovered or half covered.
  int holes = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) holes += (canvas.at(x, y) >> 24) != 0xFFu;
  }
  EXPECT_EQ(holes, 0);
  // Just right of the centre lies tile (4, 4) turned by 45°: below-right of the corner on the map is
  // straight below it on the screen.
  EXPECT_EQ(canvas.at(256, 300), tileColour(4, 4));
  EXPECT_EQ(canvas.at(256, 212), tileColour(3, 3));

  // In the canvas a frame's layers share (turned tiles resampled in it, straight ones copied into
  // it), the tiles come out pixel for pixel as painted on their own.
  for (double rotation : {45.0, 0.0, -30.0}) {
    MapCamera turned = cornerCamera(3, 4, 4, 3);
    turned.rotation = rotation;
    Canvas alone(512, 512), together(512, 512);
    paintSettled(layer, turned, alone);
    PixelCanvas frame;
    paintMap(together.cr(), turned, 0, {std::shared_ptr<MapLayer>(&layer, [](MapLayer*) {})}, &frame);
    int differing = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) differing += alone.at(x, y) != together.at(x, y);
    }
    EXPECT_EQ(differing, 0) << "rotation " << rotation;
  }
  // Translucent, the layer joins the shared canvas and lays its tiles over together, each pixel
  // once: as Cairo paints the layer through a group of its own at that alpha, also along the edges
  // of tiles turned by 45°, where pixel centres fall on both neighbours' edges.
  layer.setOpacity(0.6);
  for (double rotation : {45.0, 0.0, -30.0, 90.0}) {
    MapCamera turned = cornerCamera(3, 4, 4, 3.5);
    turned.rotation = rotation;
    Canvas grouped(512, 512), together(512, 512);
    for (Canvas* c : {&grouped, &together}) {
      setSourceArgb(c->cr(), 0xFF203040);
      cairo_paint(c->cr());
    }
    const std::shared_ptr<MapLayer> shown(&layer, [](MapLayer*) {});
    paintMap(grouped.cr(), turned, 0xFF203040, {shown});
    PixelCanvas frame;
    paintMap(together.cr(), turned, 0xFF203040, {shown}, &frame);
    int differing = 0;
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) differing += !maptest::near(grouped.at(x, y), together.at(x, y), 1);
    }
    EXPECT_EQ(differing, 0) << "rotation " << rotation;
    EXPECT_TRUE(maptest::near(together.at(256, 300), 0xFF203040, 1) == false) << "the tiles are drawn";
  }
  layer.setOpacity(1);

  FileTileOptions none;
  none.pathTemplate = dir / "missing/{z}/{x}/{y}.webp";
  TileLayer empty(std::make_shared<FileTileProvider>(none), {.maxNativeZoom = 3});
  Canvas blank(512, 512);
  paintSettled(empty, cornerCamera(3, 4, 4, 3), blank);
  EXPECT_EQ(blank.at(256, 256), 0u);
}

TEST(FileTiles, OversizedTilesShowThePlaceholder) {
  TempDir dir;
  // 437 KB on disk, 60000 x 60000 (10 GB) decoded: a PNG under the WebP name.
  maptest::writeFile(dir / "t/2/0/0.webp", picturetest::blackPng(60000, 60000));
  maptest::writeFile(dir / "t/2/1/0.webp", maptest::solidWebp(2048, 2048, 9, 9, 9));
  maptest::writeFile(dir / "t/2/2/0.webp", tileWebp(2, 0));
  maptest::writeFile(dir / "dl.png", maptest::solidPng(64, 64, 0xFF00FF00));
  FileTileOptions o;
  o.pathTemplate = dir / "t/{z}/{x}/{y}.webp";
  const std::string placeholder = dir / "dl.png";
  o.placeholderPath = [placeholder](const TileId&) { return placeholder; };
  FileTileProvider provider(o);
  for (int x : {0, 1}) {
    const TileResult result = runTask(provider.load({2, x, 0}, {}));
    EXPECT_TRUE(result.placeholder) << x;
    ASSERT_TRUE(result.image) << x;
    EXPECT_EQ(cairo_image_surface_get_width(result.image.get()), 64) << x;
  }
  const TileResult fine = runTask(provider.load({2, 2, 0}, {}));
  EXPECT_FALSE(fine.placeholder);
  ASSERT_TRUE(fine.image);
  EXPECT_EQ(cairo_image_surface_get_width(fine.image.get()), 256);
}

namespace {

// Hands out a 512 × 512 picture (1 MiB) for every tile, at once, and counts what it was asked.
class LargeTiles : public TileProvider {
 public:
  static constexpr std::size_t kBytes = 512 * 512 * 4;
  platform::Task<TileResult> load(const TileId&, const platform::http::CancelHandle&) override {
    ++loads;
    return platform::Task<TileResult>::ready(TileResult{maptest::solidSurface(512, 512, 0xFF336699), false});
  }
  int loads = 0;
};

}  // namespace

TEST(TileLayer, KeepsTilesWithinItsBytesButNeverEvictsThoseOnScreen) {
  auto provider = std::make_shared<LargeTiles>();
  TileLayer layer(provider, {.maxNativeZoom = 6, .cacheBytes = 12 * LargeTiles::kBytes});
  Canvas canvas(512, 512);
  // Along a row of the map, nine tiles a view (the four under it and the margin around): the layer
  // keeps what twelve pictures take, not the hundred it is shown.
  for (int x = 1; x < 40; ++x) {
    const MapCamera camera = cornerCamera(6, x, 10, 6);
    paintSettled(layer, camera, canvas);
    EXPECT_LE(layer.cachedBytes(), 12 * LargeTiles::kBytes) << x;
    EXPECT_GE(layer.cachedCount(), layer.visibleTiles(camera).size()) << x;
  }
  EXPECT_GE(provider->loads, 100);
  EXPECT_EQ(canvas.at(256, 256), 0xFF336699u);

  // A view whose tiles alone take more than the layer keeps: every one of them stays, is drawn, and
  // none is asked for again (it would be, over and over, were it evicted for the next to arrive).
  TileLayer tight(provider, {.maxNativeZoom = 6, .cacheBytes = 2 * LargeTiles::kBytes});
  const MapCamera wide{tileNorthWest({6, 20, 20}), 6, 0, 1024, 1024};
  Canvas big(1024, 1024);
  paintSettled(tight, wide, big);
  const int asked = provider->loads;
  tight.paint(big.cr(), wide);
  EXPECT_EQ(provider->loads, asked);
  EXPECT_EQ(tight.pendingCount(), 0u);
  EXPECT_EQ(tight.cachedCount(), tight.visibleTiles(wide).size());
  for (auto [x, y] : {std::pair{5, 5}, {1018, 5}, {5, 1018}, {1018, 1018}}) EXPECT_EQ(big.at(x, y), 0xFF336699u);
}

class NetworkTiles : public ::testing::Test {
 protected:
  platform::http::testing::TestServer server;
  platform::http::HttpClient client;
  TempDir dir;
  platform::FakeClock clock;
};

TEST_F(NetworkTiles, StoreIsUsedUntilStaleAndStaleTilesBackAFailedFetch) {
  server.reply("/wmts/3/2/4.png", 200, maptest::solidPng(256, 256, 0xFF112233));
  auto store = std::make_shared<TileStore>(dir / "topo", 1000, clock);
  NetworkTileOptions o;
  o.urlTemplate = server.url("/wmts/{z}/{y}/{x}.png");
  auto provider = std::make_shared<NetworkTileProvider>(client, o, store);
  auto first = runTask(provider->load({3, 4, 2}, {}));
  ASSERT_TRUE(first.image);
  EXPECT_EQ(server.requestsTo("/wmts/3/2/4.png").size(), 1u);
  // A second provider over the same store needs no request while the tile is fresh.
  NetworkTileProvider again(client, o, store);
  EXPECT_TRUE(runTask(again.load({3, 4, 2}, {})).image);
  EXPECT_EQ(server.requestsTo("/wmts/3/2/4.png").size(), 1u);
  // Stale: fetched again. When the service then fails, the stale tile is still shown.
  clock.advanceMs(1001);
  server.reply("/wmts/3/2/4.png", 500, "oops");
  EXPECT_TRUE(runTask(again.load({3, 4, 2}, {})).image);
  EXPECT_EQ(server.requestsTo("/wmts/3/2/4.png").size(), 2u);
  // An error page is not stored over the tile, and a tile that is nowhere stays empty.
  const auto kept = store->read(server.url("/wmts/3/2/4.png"), clock.nowMs());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->bytes.substr(1, 3), "PNG");
  EXPECT_FALSE(runTask(again.load({3, 0, 0}, {})).image);
}

TEST_F(NetworkTiles, ASlowTileThatLeavesTheViewIsCancelledAndFreesItsConnection) {
  server.neverAnswer("/t/3/0/0.png");
  server.reply("/t/3/7/7.png", 200, tileWebp(7, 7));
  server.reply("/t/3/6/6.png", 200, tileWebp(6, 6));
  NetworkTileOptions o;
  o.urlTemplate = server.url("/t/{z}/{x}/{y}.png");
  o.maxConnections = 1;
  auto provider = std::make_shared<NetworkTileProvider>(client, o, nullptr);
  TileLayer layer(provider, {.maxNativeZoom = 3});
  // A 200 × 200 view in the middle of a tile needs that tile alone.
  auto over = [](int x, int y) { return MapCamera{unproject({(x + 0.5) * 256, (y + 0.5) * 256}, 3), 3, 0, 200, 200}; };
  layer.update(over(0, 0));
  ASSERT_TRUE(runUntil([&] { return server.requestsTo("/t/3/0/0.png").size() == 1; }));
  EXPECT_EQ(provider->inFlight(), 1);

  // While the slow tile holds the only connection, a tile that comes and goes again waits and is
  // never requested.
  layer.update(MapCamera{unproject({6.5 * 256, 6.5 * 256}, 3), 3, 0, 200, 200});
  EXPECT_EQ(layer.pendingCount(), 1u);  // the slow one was cancelled when it left the view
  Canvas canvas(200, 200);
  layer.paint(canvas.cr(), over(7, 7));
  ASSERT_TRUE(runUntil([&] { return layer.pendingCount() == 0 && provider->inFlight() == 0; }));
  layer.paint(canvas.cr(), over(7, 7));
  EXPECT_EQ(canvas.at(100, 100), tileColour(7, 7));
  EXPECT_EQ(server.requestsTo("/t/3/6/6.png").size(), 0u);
  EXPECT_EQ(server.requestsTo("/t/3/7/7.png").size(), 1u);
  EXPECT_EQ(provider->waiting(), 0u);
}

TEST_F(NetworkTiles, ConnectionCapHoldsBackTheRest) {
  for (int x = 0; x < 4; ++x) server.neverAnswer("/c/4/" + std::to_string(x) + "/0.png");
  NetworkTileOptions o;
  o.urlTemplate = server.url("/c/{z}/{x}/{y}.png");
  o.maxConnections = 2;
  NetworkTileProvider provider(client, o, nullptr);
  std::vector<platform::http::CancelHandle> cancels(4);
  std::vector<platform::Task<TileResult>> tasks;
  for (int x = 0; x < 4; ++x) tasks.push_back(provider.load({4, x, 0}, cancels[x]));
  ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
  // Two in flight and two held back: no third request has been started.
  EXPECT_EQ(provider.inFlight(), 2);
  EXPECT_EQ(provider.waiting(), 2u);
  EXPECT_EQ(server.requests().size(), 2u);
  cancels[0].cancel();  // the first in flight gives its connection to the third
  ASSERT_TRUE(runUntil([&] { return server.requests().size() == 3; }));
  for (auto& c : cancels) c.cancel();
  for (auto& t : tasks) EXPECT_FALSE(runTask(t).image);
  EXPECT_EQ(provider.inFlight(), 0);
}
