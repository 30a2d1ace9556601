# Runs at install time, after the program and its files are in place: the program's link in the
# bin folder, the desktop entry with the program's installed path, and the desktop's caches.
# Set before: CARDEXO_DESKTOP_ID, CARDEXO_DESKTOP_TEMPLATE, CARDEXO_INSTALL_BINDIR,
# CARDEXO_INSTALL_PROGRAM_DIR, CARDEXO_INSTALL_DATADIR (relative to the prefix or absolute).
include("${CMAKE_CURRENT_LIST_DIR}/DesktopCaches.cmake")

foreach(dir BINDIR PROGRAM_DIR DATADIR)
  cmake_path(ABSOLUTE_PATH CARDEXO_INSTALL_${dir} BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
             NORMALIZE OUTPUT_VARIABLE ${dir})
endforeach()

# The program stays beside its "db models"; the bin folder holds a relative link to it, so the
# tree can be moved or staged as a whole.
set(link "$ENV{DESTDIR}${BINDIR}/cardexo")
file(RELATIVE_PATH target "${BINDIR}" "${PROGRAM_DIR}/cardexo")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${BINDIR}")
file(REMOVE "${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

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

set(entry "$ENV{DESTDIR}${DATADIR}/applications/${CARDEXO_DESKTOP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${CARDEXO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

cardexo_refresh_desktop_caches("${DATADIR}")
