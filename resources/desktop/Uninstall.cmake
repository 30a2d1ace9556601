# cmake -DMANIFEST=install_manifest.txt -P Uninstall.cmake
# Removes what an install listed in its manifest, under the DESTDIR that install was staged in
# (noted beside the manifest; the manifest lists the paths without it), then the program's own
# folders when empty, and brings the desktop's caches up to date. A DESTDIR given now must be
# the install's: the files of another tree, such as the live /usr, are never touched.
include("${CMAKE_CURRENT_LIST_DIR}/DesktopCaches.cmake")

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist")
endif()
set(destdir "")
if(EXISTS "${MANIFEST}.destdir")
  file(READ "${MANIFEST}.destdir" destdir)
endif()
if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{DESTDIR}" STREQUAL "${destdir}")
  message(FATAL_ERROR "The install was staged under DESTDIR=\"${destdir}\", not \"$ENV{DESTDIR}\"")
endif()

file(STRINGS "${MANIFEST}" files)
set(share_dir "")
foreach(installed IN LISTS files)
  set(file "${destdir}${installed}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  if(installed MATCHES "^(.*)/applications/[^/]+\\.desktop$")
    set(share_dir "${CMAKE_MATCH_1}")
  endif()
  # The program's data folder and its "db models" are its own; shared folders stay.
  cmake_path(GET file PARENT_PATH dir)
  while(dir MATCHES "/(cardexo|db models)$" AND IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*" "${dir}/.*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${dir}")
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
endforeach()
file(REMOVE "${MANIFEST}.destdir")
# A staged tree's caches are its package's.
if(share_dir AND destdir STREQUAL "")
  cardexo_refresh_desktop_caches("${share_dir}")
endif()
