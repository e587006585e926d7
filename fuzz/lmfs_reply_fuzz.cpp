// Fuzz harness: a flight-service relay reply body through the charset decoding and every reader of
// the reply (result text, recent routes, filed-plan summaries).
#include <cstdint>
#include <string>

#include "brenmoor/plan/lmfs_interface.h"
#include "brenmoor/plan/plan_lmfs.h"
#include "fuzz/driver/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const char* contentType : {"application/json", "application/json; charset=utf-8",
                                  "application/json; charset=us-ascii", "text/plain; charset=utf-16le"}) {
    const auto text = brenmoor::LmfsInterface::decodeBody(body, contentType);
    if (!text) continue;
    (void)brenmoor::LmfsInterface::_parseError(*text);
    (void)brenmoor::LmfsRoute::listFromReply(*text);
    (void)brenmoor::LmfsPlanList(*text);
  }
  // Route text as typed: the filing notation of coordinate words.
  (void)brenmoor::PlanLmfs::formatRoute(body);
  return 0;
}
