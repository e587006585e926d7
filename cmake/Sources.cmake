# Sources are gathered by folder so that a new file needs no edit here.
#
# Inside brenmoor/ a file belongs to the screens (and may include GTK) when its name ends in
# _screen, _widget, _dialog or _view, when it is main or main_app, or when it lies in a ui/ folder.
# Everything else is model code: it must not include GTK and is tested without a display.
set(BRENMOOR_SCREEN_REGEX "(_screen|_widget|_dialog|_view)\\.cpp$|/main\\.cpp$|/main_app\\.cpp$|/ui/")

function(brenmoor_glob out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ARGN})
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
