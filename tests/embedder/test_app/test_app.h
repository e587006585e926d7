#pragma once
// A stand-in app library for the embedder, host and plug-in tests. Its entry routine keeps what it
// was given. When its view lies in a window it also writes one JSON line to stdout describing what it
// found (arguments, window title and size, header bar, focus, the answers of two channel calls), and
// closes the window when its stdin reaches its end, so a test controls how long the program runs.

#include "embedder/app_api.h"

extern "C" {
// The table handed to the last entry call, NULL before any.
const BrenmoorEmbedderApi* test_app_api(void);
// How often the entry routine ran, and the arguments of the last run.
int test_app_entry_count(void);
int test_app_argc(void);
const char* test_app_argv(int index);
}
