// Time to paint one map frame at 1280 × 720 in software: the screen full of tiles, 500 markers,
// 50 bordered polylines and 20 labelled polygons. Goal: under 8 ms on one core.
//
// Instruction counts of the timed frames alone, repeatable under load:
//   valgrind --tool=callgrind --toggle-collect='*paintTimed*' bench/map_frame_bench
//       --benchmark_filter=... --benchmark_min_time=0.01
// (one timed frame runs per case under valgrind).
//
// Instructions per frame at the start of this work ("first"), after the four-pixel resampler and
// the lines and polygons in the canvas (31a17a7), after the canvas in bands of 64 rows composited
// straight into an image target, the eight-pixel AVX2 runs for resampling and lines, and cluster and
// translucent tile layers in the frame's shared canvas (a1b5531), and now: a picture's rows, a
// band's composite, a group's fade and a polygon's solid runs eight pixels a step, unturned radar
// pictures in the canvas, a polygon's coverage buffer cleared as it is read, a marker picture's
// clear ring left out, a turned picture's rows resampled together, a line's spans on a row joined,
// and the camera's centre and turn worked out once a frame.
//   case                              first      31a17a7     a1b5531      now
//   NorthUp                           67.3 M      47.7 M      40.0 M      26.5 M
//   TurnedFractionalZoom             144.8 M      83.1 M      58.2 M      47.1 M
//   WithRouteAndRadar/0 (north up)    82.6 M      70.6 M      56.5 M      33.3 M
//   WithRouteAndRadar/1 (turned)     220.6 M     127.7 M      84.8 M      65.2 M
// The counts miss what memory costs. Before the bands the 3.7 MB canvas was fetched again by each
// layer, the composite and the clear; a band stays in cache. And each of the 500 markers had a
// picture of its own, 2 MB in all, most of it fetched from memory every frame (perf put seven
// tenths of the time of laying their rows on the load of the texels); markers that come out the
// same now share one picture, which stays in cache: the same instructions, the turned frame in
// about half the time (markers alone north up 5.2 -> 2.3 ms, turned 6.7 -> 3.6 ms, side by side).
//
// Times: this is a shared machine whose speed drifts by half within minutes, so only runs side by
// side compare. a1b5531 and now alternating on one pinned core, 6 rounds (load 1-1.5), min / median:
//   NorthUp                  4.9 / 6.5 ms    ->   3.3 / 4.3 ms
//   TurnedFractionalZoom     7.9 / 11.0 ms   ->   5.7 / 8.6 ms
//   WithRouteAndRadar/0      6.0 / 10.6 ms   ->   4.2 / 7.0 ms
//   WithRouteAndRadar/1     11.6 / 17.9 ms   ->   8.7 / 10.9 ms
// Two runs of all the frame cases one after the other (each case a median of 5, cores 5 and 9):
// NorthUp 4.5 / 4.7, TurnedFractionalZoom 7.3 / 5.5, EveryOverlay 4.5 / 3.3 / 7.9 / 6.0 and
// 4.8 / 3.9 / 7.5 / 6.2 ms; in a slower spell a minute before, EveryOverlay/10/1 took 10.0 ms.
//
// Callgrind counts each byte that glibc's memset clears with `rep stosb` (sizes above a few KB) as
// one instruction, although it runs at memory speed; to count without that path:
//   GLIBC_TUNABLES=glibc.cpu.x86_rep_stosb_threshold=4294967295 valgrind ...
// (it mattered while the whole canvas was cleared each frame; a band's clear is small).

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <random>

#include "platform/async/testing/run_loop.h"
#include "platform/map/map_view.h"
#include "platform/map/tile_layer.h"
#include "platform/map/vector_layers.h"

using namespace platform::map;

namespace {

// Tiles already decoded: the frame measures drawing, not loading.
class MemoryTiles : public TileProvider {
 public:
  // Opaque noise, or (radar) a weather-radar-like tile: mostly clear, with translucent cells of
  // green, yellow and red, premultiplied.
  explicit MemoryTiles(bool radar = false) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
    cairo_surface_flush(s);
    auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    std::mt19937 rng(7);
    for (int i = 0; i < 256 * 256; ++i) d[i] = 0xFF000000u | (rng() & 0x00FFFFFFu);
    if (radar) {
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          const double v = std::sin(x / 23.0) * std::cos(y / 31.0) + 0.4 * std::sin((x + y) / 11.0);
          std::uint32_t argb = 0;
          if (v > 0.9) {
            argb = 0xC0C00000;  // red at alpha 0xC0, premultiplied
          } else if (v > 0.6) {
            argb = 0xA0A0A000;
          } else if (v > 0.3) {
            argb = 0x80008000;
          }
          d[y * 256 + x] = argb;
        }
      }
    }
    cairo_surface_mark_dirty(s);
    tile_ = adoptSurface(s);
  }
  platform::Task<TileResult> load(const TileId&, const platform::http::CancelHandle&) override {
    return platform::Task<TileResult>::ready(TileResult{tile_, false});
  }

 private:
  std::shared_ptr<cairo_surface_t> tile_;
};

struct Frame {
  MapView view{MapViewOptions{{{39.5, -98.3}, 10, 0, 2, 20}, 0xFF424242, {}}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(surface);
  std::shared_ptr<TileLayer> tiles = std::make_shared<TileLayer>(std::make_shared<MemoryTiles>(), TileLayerOptions{});
  std::shared_ptr<TileLayer> radar;
  std::vector<std::shared_ptr<MapLayer>> all;  // tiles, polygons, polylines, markers

  // realistic: adds a flight-plan route of one point per nautical mile, crossing the screen and
  // running well beyond it, and a radar layer at 60 % opacity over the tiles.
  explicit Frame(bool realistic = false) {
    view.resize(1280, 720);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> sx(0, 1280), sy(0, 720);
    const MapCamera& cam = view.controller().camera();
    auto anywhere = [&] { return cam.screenToLatLng({sx(rng), sy(rng)}); };

    std::vector<Marker> markers;
    for (int i = 0; i < 500; ++i) {
      Marker m;
      m.point = anywhere();
      m.width = i % 5 == 0 ? 64 : 30;
      m.height = 30;
      m.alignment = i % 5 == 0 ? Alignment::BelowRight : Alignment::Center;
      if (i % 5 == 0) {
        // A waypoint label: text on a rounded box.
        m.paint = [](cairo_t* cr, double w, double h) {
          setSourceArgb(cr, 0xA0E040FB);
          cairo_rectangle(cr, 0, 0, w, h);
          cairo_fill(cr);
          PangoLayout* layout = pango_cairo_create_layout(cr);
          pango_layout_set_text(layout, "KSFO", -1);
          setSourceArgb(cr, 0xFFFFFFFF);
          cairo_move_to(cr, 4, 4);
          pango_cairo_show_layout(cr, layout);
          g_object_unref(layout);
        };
      } else {
        m.paint = [](cairo_t* cr, double w, double h) {
          setSourceArgb(cr, 0x9C000000);
          cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * M_PI);
          cairo_fill_preserve(cr);
          setSourceArgb(cr, 0xFFFFFFFF);
          cairo_set_line_width(cr, 2);
          cairo_stroke(cr);
        };
      }
      markers.push_back(std::move(m));
    }

    // Route-like lines: 20 points each, wandering a few dozen pixels per leg (a line that zigzags
    // across the whole screen nineteen times costs Cairo several times more).
    std::vector<Polyline> lines;
    std::uniform_real_distribution<double> step(-40, 40);
    for (int i = 0; i < 50; ++i) {
      Polyline l;
      Point p{sx(rng), sy(rng)};
      for (int k = 0; k < 20; ++k) {
        l.points.push_back(cam.screenToLatLng(p));
        p = p + Point{step(rng), step(rng)};
      }
      l.width = 4;
      l.color = 0xFFE040FB;
      l.borderWidth = 1;
      l.borderColor = 0xFF000000;
      lines.push_back(std::move(l));
    }

    std::vector<Polygon> polygons;
    for (int i = 0; i < 20; ++i) {
      Polygon p;
      const Point c{sx(rng), sy(rng)};
      for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        p.points.push_back(cam.screenToLatLng({c.x + 80 * std::cos(a), c.y + 60 * std::sin(a)}));
      }
      p.fillColor = 0x402196F3;
      p.borderColor = 0xFF2196F3;
      p.borderWidth = 2;
      p.label = "R-2508";
      polygons.push_back(std::move(p));
    }

    if (realistic) {
      Polyline route;
      const double nm = 1852 / metresPerPixel(cam.center.latitude, cam.zoom);  // pixels
      for (double x = -2000; x < 1280 + 2000; x += nm) {
        route.points.push_back(cam.screenToLatLng({x, 360 + 200 * std::sin(x / 900) + 0.02 * x}));
      }
      route.width = 5;
      route.color = 0xFFE040FB;
      route.borderWidth = 1.5;
      route.borderColor = 0xFF000000;
      lines.push_back(std::move(route));
    }

    all = {tiles, std::make_shared<PolygonLayer>(polygons), std::make_shared<PolylineLayer>(lines),
           std::make_shared<MarkerLayer>(markers)};
    if (realistic) {
      radar = std::make_shared<TileLayer>(std::make_shared<MemoryTiles>(true), TileLayerOptions{});
      radar->setOpacity(0.6);
      view.setLayers({tiles, radar, all[1], all[2], all[3]});
    } else {
      view.setLayers(all);
    }
    // One paint asks for the tiles; their answers arrive through the main loop.
    view.paint(cr);
    settle();
  }
  void settle() {
    platform::testing::runUntil(
        [&] { return tiles->pendingCount() == 0 && (!radar || radar->pendingCount() == 0); });
  }
  ~Frame() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// The timed work of one iteration, apart so that an instruction counter can single it out.
[[gnu::noinline]] void paintTimed(Frame& f) {
  f.view.paint(f.cr);
  cairo_surface_flush(f.surface);
}

void paintFrames(benchmark::State& state, double zoom, double rotation, bool realistic = false) {
  Frame f(realistic);
  f.view.controller().move(f.view.controller().camera().center, zoom, rotation);
  f.view.paint(f.cr);
  f.settle();
  f.view.paint(f.cr);  // marker pictures are made on a first frame; the timed ones copy them
  for (auto _ : state) {
    paintTimed(f);
    benchmark::ClobberMemory();
  }
  state.counters["tiles"] = double(f.tiles->cachedCount());
}

void BM_MapFrame_NorthUp(benchmark::State& state) { paintFrames(state, 10, 0); }

// One layer at a time, to see where a frame's time goes: 0 tiles, 1 polygons, 2 polylines, 3 markers;
// second argument 1: turned by 30° at zoom 10.4.
void BM_MapLayerAlone(benchmark::State& state) {
  Frame f;
  f.view.setLayers({f.all[state.range(0)]});
  if (state.range(1)) f.view.controller().move(f.view.controller().camera().center, 10.4, 30);
  f.view.paint(f.cr);
  f.settle();
  f.view.paint(f.cr);
  for (auto _ : state) {
    paintTimed(f);
    benchmark::ClobberMemory();
  }
}
void BM_MapFrame_TurnedFractionalZoom(benchmark::State& state) { paintFrames(state, 10.4, 30); }

// The frame with a real-looking route line and a translucent radar layer: straight, and turned by
// 30° at zoom 10.4.
void BM_MapFrame_WithRouteAndRadar(benchmark::State& state) {
  paintFrames(state, state.range(0) ? 10.4 : 10, state.range(0) ? 30 : 0, true);
}

}  // namespace

BENCHMARK(BM_MapFrame_NorthUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame_TurnedFractionalZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame_WithRouteAndRadar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapLayerAlone)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// --- every data overlay on ---
//
// The frame over the same tiles with the overlays as the map screen builds them: a full METAR
// cache with TAFs, pilot reports and advisories (two outlined), 20 restrictions, NEXRAD
// pictures over the view, 21 traffic targets, a recorded track and obstacles, at zoom 10 (weather
// merged into clusters) and 11 (every marker alone), straight and turned by 30 degrees.
//
// Instructions per frame (callgrind, toggle on paintTimed, which the timed function folds into):
//   case                 first      31a17a7     a1b5531      now
//   EveryOverlay/10/0     63.1 M      61.2 M      55.0 M      27.3 M
//   EveryOverlay/11/0     53.4 M      52.4 M      46.9 M      20.9 M
//   EveryOverlay/10/1    950.3 M     112.9 M      63.6 M      52.3 M
//   EveryOverlay/11/1    585.8 M     105.1 M      55.4 M      45.5 M
// First: each radar picture through Cairo. 31a17a7: turned radar pictures resampled in the shared
// canvas. a1b5531: the canvas in bands, the AVX2 runs, the clusters in the shared canvas; unturned
// radar pictures still with Cairo. Now: unturned radar pictures scaled in the canvas too, across
// eight pixels a step (pixman's scaled paint of a translucent picture took 25 M of the 47 M at zoom
// 10), the cluster layers' markers pointed to rather than copied each frame, and the rest as above.
// Times, a1b5531 and now alternating on one pinned core, 6 rounds (load 1-1.5), min / median:
//   EveryOverlay/10/0     6.7 / 7.4 ms    ->   4.1 / 4.8 ms
//   EveryOverlay/11/0     4.9 / 6.1 ms    ->   3.3 / 4.5 ms
//   EveryOverlay/10/1     8.5 / 10.7 ms   ->   6.9 / 8.2 ms
//   EveryOverlay/11/1     7.0 / 10.6 ms   ->   7.0 / 8.5 ms

#include "brenmoor/map/map_overlays.h"
#include "brenmoor/map/map_overlays_view.h"
#include "brenmoor/traffic/traffic_layer_view.h"
#include "brenmoor/weather/airep.h"
#include "brenmoor/weather/airsigmet.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/tfr.h"

namespace {

namespace ov = brenmoor::overlay_view;
using brenmoor::Coordinate;

struct OverlayFrame {
  MapView view{MapViewOptions{{{39.5, -98.3}, 10, 0, 2, 20}, 0xFF424242, {}}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(surface);
  std::shared_ptr<TileLayer> tiles = std::make_shared<TileLayer>(std::make_shared<MemoryTiles>(), TileLayerOptions{});

  OverlayFrame() {
    view.resize(1280, 720);
    std::mt19937 rng(24);
    std::uniform_real_distribution<double> conusLat(25, 49), conusLon(-125, -67);
    const MapCamera& cam = view.controller().camera();
    std::uniform_real_distribution<double> sx(0, 1280), sy(0, 720);
    auto onScreen = [&] {
      const LatLng p = cam.screenToLatLng({sx(rng), sy(rng)});
      return Coordinate{p.latitude, p.longitude};
    };
    const std::int64_t now = 1'800'000'000'000;
    const char* categories[] = {"VFR", "MVFR", "IFR", "LIFR"};

    // Weather: about as many stations as the national file holds, 40 of them in view.
    ov::Records metars, tafs, aireps, advisories;
    for (int i = 0; i < 2600; ++i) {
      const Coordinate at = i < 40 ? onScreen() : Coordinate{conusLat(rng), conusLon(rng)};
      const std::string id = "K" + std::to_string(1000 + i);
      metars.push_back(std::make_shared<brenmoor::Metar>(id, now, "METAR " + id + " 27010KT 10SM CLR 20/10 A3000",
                                                         categories[i % 4], at));
      if (i % 2 == 0) {
        tafs.push_back(std::make_shared<brenmoor::Taf>(
            id, now, "TAF " + id + " 261720Z 2618/2718 27010KT P6SM SKC\nFM270000 30012KT 3SM BR OVC008", at));
      }
      if (i % 13 == 0) {
        aireps.push_back(std::make_shared<brenmoor::Airep>(id + "@p", now, "UA /OV " + id + "/TM 1800/FL350", at));
      }
    }
    for (int i = 0; i < 60; ++i) {
      auto a = std::make_shared<brenmoor::AirSigmet>();
      a->station = "adv" + std::to_string(i);
      a->hazard = i % 2 ? "TURB" : "ICE";
      a->raw = "AIRMET";
      const Coordinate c = i < 2 ? onScreen() : Coordinate{conusLat(rng), conusLon(rng)};
      for (int k = 0; k <= 16; ++k) {
        const double t = k * M_PI / 8;
        a->polygon.push_back({c.latitude + 0.3 * std::sin(t), c.longitude + 0.5 * std::cos(t)});
      }
      a->showShape = i < 2;
      advisories.push_back(a);
    }
    const ov::MarkerActions actions{[](const Marker&, const std::string&) {}};
    std::vector<std::shared_ptr<MapLayer>> layers{tiles};
    layers.push_back(ov::makeMetarCluster(metars, actions));
    layers.push_back(ov::makeTafCluster(tafs, now, actions));
    layers.push_back(ov::makeAirepCluster(aireps, actions));
    layers.push_back(ov::makeAirSigmetCluster(advisories, actions, nullptr));
    layers.push_back(ov::makeAirSigmetLines(advisories));

    // Radar: the blocks of the view and around it.
    std::vector<brenmoor::NexradImage> radar;
    std::vector<std::uint32_t> bins(128);
    for (std::int64_t row = 580; row < 605; ++row) {
      for (std::int64_t col = 320; col < 330; ++col) {
        for (std::size_t b = 0; b < bins.size(); ++b) bins[b] = (b + row + col) % 3 ? 0x7F00AF00 : 0x7FFFFF00;
        radar.emplace_back(bins, row * 450 + col, false, now);
      }
    }
    layers.push_back(std::make_shared<OverlayImageLayer>(ov::nexradPictures(radar)));

    // Restrictions: 20, half of them in view, in effect, upcoming and ended.
    ov::Records tfrs;
    for (int i = 0; i < 20; ++i) {
      auto t = std::make_shared<brenmoor::Tfr>();
      t->station = "tfr" + std::to_string(i);
      const Coordinate c = i < 10 ? onScreen() : Coordinate{conusLat(rng), conusLon(rng)};
      for (int k = 0; k <= 36; ++k) {
        const double a = k * M_PI / 18;
        t->shape.push_back({c.latitude + 0.05 * std::sin(a), c.longitude + 0.06 * std::cos(a)});
      }
      t->msEffective = now + (i % 3 - 1) * 3'600'000;
      t->msExpires = t->msEffective + 2 * 3'600'000 - (i % 3 == 0 ? 4 * 3'600'000 : 0);
      t->upperAltitude = "3000 ft MSL";
      t->lowerAltitude = "Surface";
      tfrs.push_back(t);
    }
    layers.push_back(ov::makeTfrLines(tfrs, now));
    layers.push_back(ov::makeTfrCluster(tfrs, actions));

    // Traffic: the table's 21 targets around the centre.
    brenmoor::OwnShip own;
    own.position.latitude = cam.center.latitude;
    own.position.longitude = cam.center.longitude;
    own.position.altitude = 1500;
    std::vector<Marker> traffic;
    for (int i = 0; i < 21; ++i) {
      auto report = std::make_shared<brenmoor::TrafficReportMessage>(platform::DateTime::fromMsUtc(now));
      const Coordinate at = onScreen();
      report->address = 0xA00000 + i;
      report->coordinate = at;
      report->altitude = 4000 + 100 * i;
      report->speed = 60;
      report->verticalSpeed = i % 3 ? 0 : 500;
      report->track = i * 17;
      report->airborne = true;
      report->callSign = "N" + std::to_string(100 + i);
      const brenmoor::Traffic target(report, own);
      traffic.push_back(brenmoor::TrafficLayerView::markerOf(target, true, i % 2 == 0, 0));
    }
    layers.push_back(std::make_shared<MarkerLayer>(std::move(traffic)));

    // A two-hour track, a point every few seconds, and the obstacles near the aircraft.
    std::vector<Coordinate> track;
    for (int i = 0; i < 2400; ++i) {
      track.push_back({cam.center.latitude + 0.3 * std::sin(i / 300.0), cam.center.longitude - 1.2 + i * 0.001});
    }
    layers.push_back(std::make_shared<PolylineLayer>(ov::trackLine(track)));
    std::vector<Coordinate> obstacles;
    for (int i = 0; i < 60; ++i) obstacles.push_back(onScreen());
    layers.push_back(std::make_shared<MarkerLayer>(ov::obstacleMarkers(obstacles)));

    view.setLayers(std::move(layers));
    view.paint(cr);
    platform::testing::runUntil([&] { return tiles->pendingCount() == 0; });
  }
  ~OverlayFrame() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

[[gnu::noinline]] void paintOverlaysTimed(OverlayFrame& f) {
  f.view.paint(f.cr);
  cairo_surface_flush(f.surface);
}

// First argument: the zoom (10 clustered, 11 alone); second 1: turned by 30 degrees.
void BM_MapFrame_EveryOverlay(benchmark::State& state) {
  OverlayFrame f;
  f.view.controller().move(f.view.controller().camera().center, double(state.range(0)), state.range(1) ? 30 : 0);
  f.view.paint(f.cr);
  platform::testing::runUntil([&] { return f.tiles->pendingCount() == 0; });
  f.view.paint(f.cr);  // marker pictures are made on a first frame
  for (auto _ : state) {
    paintOverlaysTimed(f);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_MapFrame_EveryOverlay)->ArgsProduct({{10, 11}, {0, 1}})->Unit(benchmark::kMillisecond);
