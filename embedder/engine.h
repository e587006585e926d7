#pragma once
// The embedder's state behind one view: the channel handlers of the plug-ins and the binding handed to
// the app library. Internal to the embedder.

#include <map>
#include <memory>
#include <string>

#include "embedder/embedder.h"

namespace embedder {

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  Engine(GtkWidget* view, std::string assetsPath);
  // Calls the destroy of every handler; answers still outstanding are dropped from then on.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  GtkWidget* view() const { return view_; }
  const std::string& assetsPath() const { return assetsPath_; }

  void setHandler(const std::string& channel, BrenmoorMethodHandler handler, gpointer userData,
                  GDestroyNotify destroy);

  // The app's side: dispatches on a later turn of the main loop; the answer follows on another.
  void invoke(const std::string& channel, const std::string& method, const std::string& argsJson,
              BrenmoorReplyCallback callback, void* userData);

  // The table for the app library's entry routine; valid for the life of the process.
  const BrenmoorEmbedderApi* appApi();

 private:
  struct Handler {
    BrenmoorMethodHandler fn = nullptr;
    gpointer userData = nullptr;
    GDestroyNotify destroy = nullptr;
  };
  void dispatch(const std::string& channel, const std::string& method, const std::string& argsJson,
                BrenmoorReplyCallback callback, void* userData);

  GtkWidget* view_;
  std::string assetsPath_;
  GMainContext* context_;
  std::map<std::string, Handler> handlers_;
  BrenmoorAppBinding* binding_ = nullptr;
};

// Error reply text in the channel format.
std::string errorReply(const std::string& code, const std::string& message);

}  // namespace embedder
