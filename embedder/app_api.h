#pragma once
// The contract between the embedder and the app library, in plain C so that neither side depends on
// the other at link time: the embedder finds the entry routine by name and hands it a table of the
// operations the app may use. This header includes no GTK, so model code may include it.
//
// Thread rule: everything here belongs to the main thread (the thread that runs the GLib main loop).
//
// Message channels. A call names a channel ("brenmoor/audio_player"), a method ("play") and carries
// its arguments as JSON text ("null" when there are none). The answer comes later, exactly once, on
// the main loop and never from inside the invoking call, as JSON text of one of two shapes:
//   {"result": <any JSON value>}
//   {"error": {"code": "<short name>", "message": "<text for a developer>"}}
// The embedder's own error codes are "bad_arguments" (the arguments are not JSON text), "no_channel"
// (nothing is registered under the name) and "not_implemented" (the channel knows no such method).
// Once the view is destroyed its outstanding answers are dropped and new calls are ignored.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _GtkContainer GtkContainer;

// Opaque: the embedder's side of one view.
typedef struct BrenmoorAppBinding BrenmoorAppBinding;

// Receives the answer of one call; reply_json is valid for the duration of the call only.
typedef void (*BrenmoorReplyCallback)(const char* reply_json, void* user_data);

typedef struct BrenmoorEmbedderApi {
  // sizeof(BrenmoorEmbedderApi) as the embedder was built; operations are only appended.
  uint32_t struct_size;
  BrenmoorAppBinding* binding;
  // The container the app fills (it holds at most one child); NULL once the view is destroyed.
  GtkContainer* (*container)(BrenmoorAppBinding* binding);
  // The folder of the packaged assets ("images/...", "audio/...", "build.yaml" lie in it).
  const char* (*assets_path)(BrenmoorAppBinding* binding);
  // Sends one method call over a named channel; see the top of this header.
  void (*invoke_method)(BrenmoorAppBinding* binding, const char* channel, const char* method,
                        const char* args_json, BrenmoorReplyCallback callback, void* user_data);
} BrenmoorEmbedderApi;

// The entry routine that the app library exports under BRENMOOR_APP_ENTRY_SYMBOL. argv holds the
// entry-point arguments (the program's command line after the program name), argv[argc] is NULL.
// The table stays valid for the life of the process.
typedef void (*BrenmoorAppEntry)(const BrenmoorEmbedderApi* api, int argc, const char* const* argv);

#define BRENMOOR_APP_ENTRY_SYMBOL "brenmoor_app_main"

#ifdef __cplusplus
}
#endif
