# Run by the install step after the desktop entry is in place (and on its own with
# cmake -DCMAKE_INSTALL_PREFIX=<prefix> -P register-scheme.cmake): refreshes the desktop database
# of <prefix>/share/applications and makes the entry the user's handler of quiva:// links. A
# staged install (DESTDIR, as packages are built) leaves both to the package's own hooks.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged install: quiva:// is registered when the package is installed")
  return()
endif()
set(quiva_applications "${CMAKE_INSTALL_PREFIX}/share/applications")
find_program(QUIVA_UPDATE_DESKTOP_DATABASE update-desktop-database)
find_program(QUIVA_XDG_MIME xdg-mime)
if(QUIVA_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${QUIVA_UPDATE_DESKTOP_DATABASE}" -q "${quiva_applications}"
                  RESULT_VARIABLE quiva_rc)
  if(NOT quiva_rc EQUAL 0)
    message(WARNING "update-desktop-database ${quiva_applications} failed (${quiva_rc})")
  endif()
else()
  message(STATUS "update-desktop-database not found (desktop-file-utils)")
endif()
if(QUIVA_XDG_MIME)
  execute_process(COMMAND "${QUIVA_XDG_MIME}" default com.bremtal.quiva.desktop
                          x-scheme-handler/quiva
                  RESULT_VARIABLE quiva_rc)
  if(NOT quiva_rc EQUAL 0)
    message(WARNING "xdg-mime could not make Quiva the handler of quiva:// (${quiva_rc})")
  endif()
else()
  message(STATUS "xdg-mime not found (xdg-utils): quiva:// links are not registered")
endif()
