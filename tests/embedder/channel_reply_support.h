#pragma once
// Calls a message channel through the stand-in app library's embedder table and keeps the answer,
// for the embedder and plug-in tests.

#include <nlohmann/json.hpp>

#include "embedder/app_api.h"
#include "tests/embedder/test_app/test_app.h"

namespace brenmoor::test {

// The answer to one channel call: arrived turns true once it came, value holds the parsed JSON.
struct Reply {
  bool arrived = false;
  nlohmann::json value;
};

inline void onReply(const char* text, void* data) {
  auto* reply = static_cast<Reply*>(data);
  reply->arrived = true;
  reply->value = nlohmann::json::parse(text);
}

// Sends method(args) on channel as the app would; the answer lands in *reply on a later turn of the
// loop or at once, as the handler decides. The app library must have run its entry routine.
inline void invokeFromTestApp(const char* channel, const char* method, const char* args, Reply* reply) {
  const BrenmoorEmbedderApi* api = test_app_api();
  api->invoke_method(api->binding, channel, method, args, onReply, reply);
}

}  // namespace brenmoor::test
