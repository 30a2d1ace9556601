# Runs at install time, after the program and its files are in place: the desktop entry with the
# program's installed path, the desktop's caches, and a note of the DESTDIR the install was staged
# under, which the uninstall reads (the manifest lists the paths without it).
# Set before: CARDEXO_DESKTOP_ID, CARDEXO_DESKTOP_TEMPLATE, CARDEXO_INSTALL_BINDIR,
# CARDEXO_INSTALL_DATADIR (relative to the prefix or absolute), CARDEXO_BUILD_DIR.
include("${CMAKE_CURRENT_LIST_DIR}/DesktopCaches.cmake")

foreach(dir BINDIR DATADIR)
  cmake_path(ABSOLUTE_PATH CARDEXO_INSTALL_${dir} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
             NORMALIZE OUTPUT_VARIABLE ${dir})
endforeach()

# The manifest this install writes, as cmake_install.cmake names it.
if(CMAKE_INSTALL_COMPONENT)
  set(manifest "${CARDEXO_BUILD_DIR}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(manifest "${CARDEXO_BUILD_DIR}/install_manifest.txt")
endif()
file(WRITE "${manifest}.destdir" "$ENV{DESTDIR}")

# Exec= takes the path as one argument: quoted when it holds a character the desktop entry
# reserves, with \ " ` $ escaped inside the quotes, and every backslash doubled once more
# because the value is itself an escaped string.
set(exec "${BINDIR}/cardexo")
if(exec MATCHES "\n")
  message(FATAL_ERROR "A desktop entry cannot start a program whose path holds a line break")
endif()
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" CARDEXO_EXEC "${exec}")

set(entry "${DATADIR}/applications/${CARDEXO_DESKTOP_ID}.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${CARDEXO_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

cardexo_refresh_desktop_caches("${DATADIR}")
