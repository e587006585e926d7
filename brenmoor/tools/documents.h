#pragma once
// The documents: 57 built-in weather chart pictures from the web, the user database and the user's
// own files in the data folder, in groups; and the import of a file into the data folder, which
// never writes over the program's own files in place: a chosen user database is checked on a copy
// and swapped in whole, other reserved names are refused.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"

namespace brenmoor {

namespace data {
class UserDatabaseHelper;
}

struct Document {
  std::string name;
  std::string url;  // a built-in chart's web address, else the file's full path
  std::string group;
  bool operator==(const Document&) const = default;
};

struct Documents {
  static constexpr const char* kAll = "All Documents";
  static constexpr const char* kUserDocs = "User Docs";
  static constexpr const char* kUserData = "User Data";

  // The 57 built-in charts: pictures of the aviation weather service at `weatherBase`, the radar
  // loop of the radar image service at `radarBase` (base addresses "https://host").
  static std::vector<Document> builtIn(const std::string& weatherBase, const std::string& radarBase);

  // The built-in list, then "User Data" (the user database), then one entry per listed file.
  static std::vector<Document> make(std::vector<Document> builtIn, const std::string& dataDir,
                                    const std::vector<std::string>& files);
  // "All Documents", then each group once, in order of first appearance.
  static std::vector<std::string> groups(const std::vector<Document>& documents);
  // The documents of the group, or all of them for "All Documents".
  static std::vector<Document> inGroup(const std::vector<Document>& documents, const std::string& group);

  static bool isUserEntry(const Document& d) { return d.group == kUserDocs; }
  // A user file that may be deleted: every user entry but "User Data".
  static bool isDeletable(const Document& d) { return isUserEntry(d) && d.name != kUserData; }
};

// What an import of a chosen file into the data folder does.
class DocumentImport {
 public:
  enum class Kind {
    Copy,          // copied in under its own name, replacing a file of that name
    UserDatabase,  // checked, then swapped in for the user database
    Itself,        // the chosen file is already that file of the data folder: nothing to do
    Refused,       // the name is one of the program's own files
  };

  // `reserved`: the program's own file names besides the databases (the chart manifests).
  static Kind kindOf(const std::string& chosenPath, const std::string& dataDir,
                     const std::vector<std::string>& reserved);
  // The names of the program's own files that an import must not write over: the three databases
  // with their journals and the user database's backup, and the given names.
  static bool isReserved(std::string_view name, const std::vector<std::string>& reserved);

  // The user database kept by the last replacement, beside the new one.
  static constexpr const char* kBackupName = "user.db.bak";

  // Copies the file into the folder under its own name (through a temporary file, so that a failed
  // copy leaves the old file whole). Fails when it cannot be copied.
  static platform::Task<void> copyIn(std::string chosenPath, std::string dataDir);

  // Why the file cannot be this program's user database, or none when it can: the SQLite header, an
  // integrity check, a schema version this program reads (1 to 3) and the tables of that version.
  // Opens the file read-only.
  static platform::Task<std::optional<std::string>> checkUserDatabase(std::string path);

  // The whole replacement: the chosen file copied beside the user database, checked there, and
  // swapped in by the helper (the old file kept as the backup). Gives the reason when the file is
  // refused (the user database is then untouched); fails when copying or swapping fails.
  static platform::Task<std::optional<std::string>> replaceUserDatabase(std::string chosenPath, std::string dataDir,
                                                                        data::UserDatabaseHelper& database);
};

}  // namespace brenmoor
