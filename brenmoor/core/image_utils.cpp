/*
 * Decodes one packaged picture on the shared worker pool and turns a decoding failure into an
 * exception that fails the returned task.
 */
#include "brenmoor/core/image_utils.h"

#include <stdexcept>

#include "platform/async/worker.h"

namespace brenmoor {

platform::Task<std::shared_ptr<GdkPixbuf>> ImageUtils::loadImageFromAssets(std::string assetsDir) {
  std::string path = assetsDir + "/" + kOwnshipIcon;
  return platform::WorkerPool::shared().run([path = std::move(path)] {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
      // The text is copied first because g_error_free releases the message with the error.
      std::string message = error ? error->message : "cannot decode " + path;
      if (error) g_error_free(error);
      throw std::runtime_error(message);
    }
    return std::shared_ptr<GdkPixbuf>(pixbuf, g_object_unref);
  });
}

}  // namespace brenmoor
