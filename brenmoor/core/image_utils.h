#pragma once
// Pictures packaged with the program.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

#include "platform/async/task.h"

namespace brenmoor {

class ImageUtils {
 public:
  static constexpr const char* kOwnshipIcon = "images/plane.png";

  // Decodes the own-ship icon from the assets folder on the worker pool; fails when the file is
  // missing or not a picture.
  static platform::Task<std::shared_ptr<GdkPixbuf>> loadImageFromAssets(std::string assetsDir);
};

}  // namespace brenmoor
