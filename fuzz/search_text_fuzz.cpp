// Fuzz harness: a typed search text through the search parser's readings (the cap, the radial and
// address forms, the dotted parts) and through the identifier search's statement, run on a real
// SQLite table: the rows it finds must be exactly those whose identifier equals the text (exact) or
// begins with it in any ASCII letter case, "%", "_" and "\" being plain characters (and U+FFFE and
// U+FFFF read as U+FFFD, as SQLite reads them). The table holds
// fixed identifiers and variants of the text itself, all UTF-8. A typed text is UTF-8 without NUL characters (the
// entry gives no other), so the input is made so first.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "brenmoor/data/main_database_statements.h"
#include "brenmoor/data/search_text.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/utf8.h"

namespace {

namespace search = brenmoor::data::search;
namespace statements = brenmoor::data::statements;

void require(bool ok, const char* what, const std::string& input) { fuzzRequire(ok, "search_text_fuzz", what, input); }

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A text as SQLite's LIKE compares it: ASCII letters in one case, and the noncharacters U+FFFE and
// U+FFFF read as U+FFFD (SQLite's UTF-8 reader does so).
std::string likeFolded(const std::string& s) {
  std::string out = lowerAscii(s);
  for (std::size_t at = 0; (at = out.find("\xEF\xBF", at)) != std::string::npos; at += 3) {
    if (at + 2 < out.size() && (out[at + 2] == '\xBE' || out[at + 2] == '\xBF')) out[at + 2] = '\xBD';
  }
  return out;
}

bool bind(sqlite3_stmt* st, int index, const platform::db::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    return sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  if (const auto* i = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(st, index, *i) == SQLITE_OK;
  if (const auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(st, index, *d) == SQLITE_OK;
  return sqlite3_bind_null(st, index) == SQLITE_OK;
}

// One database for every input (the table is emptied and filled again each time), with each
// statement prepared once: opening and preparing would otherwise be most of an input's time.
sqlite3* database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open(":memory:", &d) != SQLITE_OK ||
        sqlite3_exec(d,
                     "CREATE TABLE airports (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLongitude REAL, "
                     "ARPLatitude REAL); CREATE INDEX airports_id ON airports (LocationID);",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "search_text_fuzz: no database\n");
      std::abort();
    }
    return d;
  }();
  return db;
}

sqlite3_stmt* prepared(sqlite3* db, const std::string& sql, const std::string& input) {
  static std::map<std::string, sqlite3_stmt*> statements;
  if (statements.size() > 256 && !statements.count(sql)) {
    for (auto& [text, kept] : statements) sqlite3_finalize(kept);
    statements.clear();
  }
  auto& st = statements[sql];
  if (!st) require(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, "a statement SQLite refuses", input);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return st;
}

// The identifiers the statement finds, sorted; the statement must prepare and take every argument.
std::vector<std::string> found(sqlite3* db, const statements::Statement& s, const std::string& input) {
  sqlite3_stmt* st = prepared(db, s.text, input);
  // The last parameter is the most rows, the caller's.
  require(sqlite3_bind_parameter_count(st) == static_cast<int>(s.args.size()) + 1, "a parameter count unlike its arguments",
          input);
  for (std::size_t i = 0; i < s.args.size(); ++i) require(bind(st, static_cast<int>(i) + 1, s.args[i]), "an argument that does not bind", input);
  sqlite3_bind_int(st, static_cast<int>(s.args.size()) + 1, 1000);
  std::vector<std::string> ids;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    ids.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 0))) : std::string());
  }
  require(rc == SQLITE_DONE, "a statement that fails on its rows", input);
  sqlite3_reset(st);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string typed = platform::text::makeValidUtf8(std::string(reinterpret_cast<const char*>(data), size));
  typed.erase(std::remove(typed.begin(), typed.end(), '\0'), typed.end());

  const std::string text = search::capped(typed);
  require(typed.compare(0, text.size(), text) == 0, "a capped text that is not a beginning of the text", typed);
  require(platform::text::codePointCount(text) <= search::kMaxSearchText, "a capped text over the cap", typed);
  if (auto radial = search::findRadialForm(text)) {
    require(radial->identifier.size() >= 2 && radial->identifier.size() <= 4, "a radial identifier of a wrong length", text);
    require(radial->radial >= 0 && radial->radial <= 999 && radial->distance >= 0 && radial->distance <= 999,
            "a radial or distance beyond three digits", text);
  }
  if (auto address = search::addressForm(text)) require(address->size() + 2 == text.size(), "an address of a wrong length", text);
  std::string joined;
  const auto parts = search::splitDots(text);
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + parts[i];
  require(!parts.empty() && joined == text, "dotted parts that do not make the text again", text);

  sqlite3* db = database();
  require(sqlite3_exec(db, "DELETE FROM airports", nullptr, nullptr, nullptr) == SQLITE_OK, "a table that cannot be emptied",
          text);
  std::vector<std::string> ids = {"KBOS", "kbos", "KB%1", "K_OS", "BOS", "B\\X", "", "\xc3\xa9", "Z"};
  const std::string upper = search::upper(text);
  for (const std::string& v : {text, upper, lowerAscii(text), text + "Z", text.substr(0, text.size() / 2),
                               text.empty() ? std::string() : text.substr(1)}) {
    ids.push_back(platform::text::makeValidUtf8(v));  // a cut inside a character is made whole again
  }
  sqlite3_stmt* insert = prepared(db, "INSERT INTO airports VALUES (?1, 'NAME', 'AIRPORT', 0, 0)", text);
  for (const auto& id : ids) {
    sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    require(sqlite3_step(insert) == SQLITE_DONE, "a row that cannot be stored", text);
    sqlite3_reset(insert);
  }

  std::vector<std::string> exact, prefix;
  const std::string folded = likeFolded(text);
  for (const auto& id : ids) {
    if (id == text) exact.push_back(id);
    if (likeFolded(id).compare(0, folded.size(), folded) == 0 && id.size() >= text.size()) prefix.push_back(id);
  }
  std::sort(exact.begin(), exact.end());
  std::sort(prefix.begin(), prefix.end());
  require(found(db, statements::identifierRows("airports", text, true), text) == exact, "exact rows unlike equal identifiers",
          text);
  require(found(db, statements::identifierRows("airports", text, false), text) == prefix,
          "rows unlike the identifiers that begin with the text", text);
  return 0;
}
