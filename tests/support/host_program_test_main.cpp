// The program tests' main. Started as `host_program_test --fake-window-manager NAME`, it does not run
// tests: it makes the current X display claim a window manager of that name (the properties a
// window manager puts on the root window), so a program started after it sees that name.

// gtest before X11's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--fake-window-manager") == 0) {
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    GdkWindow* root = gdk_get_default_root_window();
    gulong self = GDK_WINDOW_XID(root);
    gdk_property_change(root, gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"),
                        gdk_atom_intern_static_string("WINDOW"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(&self), 1);
    gdk_property_change(root, gdk_atom_intern_static_string("_NET_WM_NAME"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(argv[2]), static_cast<gint>(std::strlen(argv[2])));
    gdk_display_sync(gdk_display_get_default());
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
