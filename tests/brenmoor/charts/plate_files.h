#pragma once
// Plate pictures made in the test: PNG files with a raw EXIF user comment, as the chart downloads
// leave them in the data folder.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <optional>
#include <string>

namespace platetest {

// The picture as a PNG file, with the given raw EXIF user comment (none: no EXIF).
inline void writePicture(const std::filesystem::path& file, GdkPixbuf* picture,
                         const std::optional<std::string>& rawComment) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr));
  if (!rawComment) return;
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  Exiv2::ExifData exif;
  auto value = Exiv2::Value::create(Exiv2::undefined);
  value->read(reinterpret_cast<const Exiv2::byte*>(rawComment->data()), static_cast<long>(rawComment->size()),
              Exiv2::littleEndian);
  exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), value.get());
  image->setExifData(exif);
  image->writeMetadata();
}

// A width x height PNG filled with one colour (0xRRGGBBAA).
inline void writePng(const std::filesystem::path& file, int width, int height,
                     const std::optional<std::string>& rawComment, guint32 rgba = 0x3366ccff) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(p, rgba);
  writePicture(file, p, rawComment);
  g_object_unref(p);
}

// A comment with the "ASCII" character-code prefix.
inline std::string ascii(const std::string& text) { return std::string("ASCII\0\0\0", 8) + text; }

}  // namespace platetest
