#pragma once
// Where things lie in the data folder, and the file helpers around it.
//
//   plates/<airport folder>/<plate name>.png   afd/<airport folder>/<page name>.png (names "CSUP...")
//   tiles/<chart index>/<z>/<x>/<y>.webp      <item file name> (manifest)   <item file name>.zip
//   track_<local stamp>.kml                    main.db user.db weather.db   anything else: documents
//
// The airport folder is the airport's FAA identifier (MainDatabaseHelper::getFaaName). Folder and
// picture names that reach a path here are single components: a name holding "/" or "..", or an
// empty one, names no file.
//
// File work runs on the shared worker pool; tasks finish on the main context.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"

namespace platform {
class Clock;
}

namespace brenmoor {

class PathUtils {
 public:
  // --- by airport identifier (the folder looked up in the navigation database) ---

  // Full path of a plate or chart-supplement picture; "" when the airport or name is unusable.
  static platform::Task<std::string> getPlatePath(std::string dataDir, std::string airport, std::string name);
  // Plate and chart-supplement names of the airport, repeated names once, sorted by character code.
  static platform::Task<std::vector<std::string>> getPlatesAndCSupSorted(std::string dataDir, std::string airport);
  // The airport diagram: the first sorted name when it contains "AIRPORT DIAGRAM", else none.
  static platform::Task<std::optional<std::string>> getAirportDiagram(std::string dataDir, std::string airport);

  // --- by airport folder (already looked up) ---

  static std::string platePathInFolder(const std::string& dataDir, const std::string& folder, const std::string& name);
  // Blocking listing; call on a worker.
  static std::vector<std::string> listPlatesAndCSupSorted(const std::string& dataDir, const std::string& folder);

  // --- general ---

  // Full paths of the folder's documents (text, KML, GeoJSON, pictures) in listing order; empty on
  // any failure.
  static platform::Task<std::vector<std::string>> getDocumentsNames(std::string folder);

  static bool isJSONFile(std::string_view path);
  static bool isPdfFile(std::string_view path);
  static bool isTextFile(std::string_view path);
  static bool isPictureFile(std::string_view path);
  static bool isCsupName(std::string_view name);

  // The last component of a path.
  static std::string filename(std::string_view path);
  // Whether a name can stand as one path component.
  static bool isSafeComponent(std::string_view name);

  // Deletes the file; fails when it cannot be deleted (a missing file included).
  static platform::Task<void> deleteFile(std::string path);

  // <folder>/<filename>.zip
  static std::string getLocalFilePath(const std::string& folder, const std::string& filename);

  // "track_" + local time "yyyy_MMMM_dd@kk_mm_ss" + ".kml"
  static std::string trackFileName(const platform::Clock& clock);
  // Writes the KML text whole to a new track file in the folder; fails when it cannot be written.
  static platform::Task<void> writeTrack(std::string folder, std::string kml, const platform::Clock& clock);

  // Installed tile paths of zoom levels 0 to 7, which an uninstall leaves in place: manifest lines
  // matching kNoDeletePattern.
  static constexpr char kNoDeletePattern[] = "^tiles/[0-9]*/[0-7]/.*";
  static bool isNoDeletePath(std::string_view manifestLine);

  static constexpr char kPlatesFolder[] = "plates";
  static constexpr char kCsupFolder[] = "afd";
  static constexpr char kAirportDiagram[] = "AIRPORT DIAGRAM";
};

}  // namespace brenmoor
