#pragma once
// Weather files as the data service writes them, made in the test: a few lines of notes, the header
// row, then one row per report; packed as gzip by the caller when it serves them.

#include <cstddef>
#include <string>
#include <vector>

namespace brenmoor::test {

struct MetarLine {
  std::string raw;
  std::string station;
  std::string latitude;   // as written in the file ("40.64", "40")
  std::string longitude;
  std::string category;
};

struct TafLine {
  std::string raw;  // one line, as the file has it
  std::string station;
  std::string latitude;
  std::string longitude;
};

// A field as the service writes it: quoted when it holds a comma, a quote or a line feed.
inline std::string csvField(const std::string& value) {
  if (value.find_first_of(",\"\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

inline std::string notes(const char* source, std::size_t results) {
  return "No errors\nNo warnings\n3 ms\ndata source=" + std::string(source) + "\n" + std::to_string(results) +
         " results\n";
}

// Columns 0 to 43 of the observations file: report, station, time, latitude, longitude, ... and the
// flight category in column 30.
inline std::string metarFile(const std::vector<MetarLine>& lines) {
  std::string out = notes("metars", lines.size());
  out += "raw_text,station_id,observation_time,latitude,longitude";
  for (int c = 5; c < 30; ++c) out += ",c" + std::to_string(c);
  out += ",flight_category";
  for (int c = 31; c < 44; ++c) out += ",c" + std::to_string(c);
  out += "\n";
  for (const auto& l : lines) {
    out += csvField(l.raw) + "," + l.station + ",2024-01-25T08:53:00Z," + l.latitude + "," + l.longitude;
    for (int c = 5; c < 30; ++c) out += c == 10 ? ",10.0" : ",";
    out += "," + l.category;
    for (int c = 31; c < 44; ++c) out += ",";
    out += "\n";
  }
  return out;
}

// Columns of the forecasts file: report, station, issue, bulletin, from, to, remarks, latitude (7),
// longitude (8), elevation, then the forecast columns.
inline std::string tafFile(const std::vector<TafLine>& lines) {
  std::string out = notes("tafs", lines.size());
  out += "raw_text,station_id,issue_time,bulletin_time,valid_time_from,valid_time_to,remarks,latitude,longitude,"
         "elevation_m,fcst_time_from,fcst_time_to,change_indicator\n";
  for (const auto& l : lines) {
    out += csvField(l.raw) + "," + l.station +
           ",2024-01-25T05:20:00Z,2024-01-25T05:20:00Z,2024-01-25T06:00:00Z,2024-01-26T12:00:00Z,," + l.latitude + "," +
           l.longitude + ",3,2024-01-25T06:00:00Z,2024-01-25T18:00:00Z,\n";
  }
  return out;
}

}  // namespace brenmoor::test
