#pragma once
// What the download screen does, without its widgets: each item's state read from its manifest, the
// marks a tap moves through, the icons and colours of items and categories, the This/Next Cycle
// choice and Start, which hands the marked items to the download manager.
//
// Item states and the state a tap leads to:
//   0 not installed                 -> 1      1 not installed, marked for download     -> 0
//   2 installed, current            -> 4      3 current, marked for download again     -> 2
//   4 current, marked for removal   -> 3      5 installed, out of date                 -> 7
//   6 out of date, marked for update -> 5     7 out of date, marked for removal         -> 6
// Data fetched early for the next cycle is upcoming: it shows as current.
//
// Marks live in the shared catalogue items and are dropped whenever an item's state is read again.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/chart.h"
#include "brenmoor/download/download_manager.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class DownloadScreenState {
 public:
  using Categories = std::vector<std::shared_ptr<ChartCategory>>;

  static constexpr char kTitle[] = "Download";
  static constexpr char kStart[] = "Start";
  static constexpr char kThisCycle[] = "This Cycle";
  static constexpr char kNextCycle[] = "Next Cycle";
  static constexpr char kNothingMarked[] = "Please select items to Download/Update/Install";
  static constexpr char kServerNotSet[] = "The chart download server is not set";
  // The item fetched by every Start while it is absent.
  static constexpr char kDatabaseItem[] = "DatabasesT";

  // Over the manager and the catalogue (the program's own unless a test gives one).
  explicit DownloadScreenState(DownloadManager& manager, const Categories& categories);
  ~DownloadScreenState();
  DownloadScreenState(const DownloadScreenState&) = delete;
  DownloadScreenState& operator=(const DownloadScreenState&) = delete;

  // Passed to every download that Start begins.
  bool nextCycle = false;

  // Reads every item's state, each on its own, and from then on again after each finished job.
  void initState();
  // Stops following finished jobs; the jobs go on.
  void dispose();

  // Called on the main thread after an item's state was read and applied, so the screen can redraw.
  std::function<void(const Chart& chart)> onChartRead;

  // Reads one item's state from its manifest, then updates its icon, its colour and every category's
  // colour. A read that a newer read of the item overtook changes nothing.
  platform::Task<void> getChartStateFromLocal(std::shared_ptr<Chart> chart);

  // One tap on an item's row: its state one step on, then its icon and colour.
  static void chartTouched(Chart& chart);
  // The icon and colour of the item's state; a state outside 0 to 7 changes nothing.
  static void updateChart(Chart& chart);
  // Every category's colour: red when any item is out of date, else green when any is installed,
  // else grey.
  static void updateCategory(const Categories& categories);

  // Start: hands every marked item (and the absent navigation database) to the manager and returns
  // the toast to show.
  std::string start();

  static std::string pleaseWait(std::size_t running);
  static std::string starting(std::size_t running);

  // The text that says the server cannot be reached as it is set; "" when its address is usable.
  std::string serverNotice() const;

  const Categories& categories() const { return categories_; }
  DownloadManager& manager() const { return manager_; }
  std::int64_t nowMs() const;

 private:
  void readAll();

  DownloadManager& manager_;
  const Categories& categories_;
  platform::ListenerHandle finished_;
  // One generation per item: the newest read of an item wins.
  std::map<const Chart*, platform::Liveness> reads_;
};

}  // namespace brenmoor
