# cardexo_refresh_desktop_caches(SHARE_DIR): brings the desktop's caches under SHARE_DIR (the
# installed "share" folder) up to date with the files just installed or removed. Each tool is
# used only when it is there; without it the desktop reads the files themselves, later.
function(cardexo_refresh_desktop_caches share_dir)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    # A staged install for a package: the package's own triggers refresh the caches.
    return()
  endif()
  find_program(update_mime update-mime-database)
  if(update_mime AND IS_DIRECTORY "${share_dir}/mime/packages")
    message(STATUS "Updating the MIME database in ${share_dir}/mime")
    execute_process(COMMAND "${update_mime}" "${share_dir}/mime")
  endif()
  find_program(update_desktop update-desktop-database)
  if(update_desktop AND IS_DIRECTORY "${share_dir}/applications")
    message(STATUS "Updating the desktop database in ${share_dir}/applications")
    execute_process(COMMAND "${update_desktop}" -q "${share_dir}/applications")
  endif()
  # An icon cache that exists must not go stale; none is made where there was none.
  find_program(update_icons gtk-update-icon-cache)
  if(update_icons AND EXISTS "${share_dir}/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${update_icons}" -q -t -f "${share_dir}/icons/hicolor")
  endif()
endfunction()
