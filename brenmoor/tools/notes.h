#pragma once
// Notes pictures among the documents: "notes_" + the local date and time in ISO 8601 with six
// digits of fractions + ".jpg" in the data folder. The content is PNG, whatever the name says: the
// documents screen knows pictures by their extension.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/time/clock.h"

namespace brenmoor {

// "2025-03-20T14:05:33.123456" for the local time `ms` and the microseconds within it.
std::string notesTimeText(std::int64_t ms, int microseconds);
std::string notesFileName(const std::string& timeText);

// Writes the bytes to a new notes picture named by the clock's present time and gives the time text
// of its name. Two saves within one millisecond get names a microsecond apart; an existing file is
// never overwritten. Fails when the file cannot be written.
platform::Task<std::string> writeNotesPicture(std::string dataDir, std::vector<std::uint8_t> png,
                                              const platform::Clock& clock);

}  // namespace brenmoor
