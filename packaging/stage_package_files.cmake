# Run by cpack alone (CPACK_INSTALL_SCRIPTS), never by `cmake --install`: puts the
# files that belong to the Debian package only into the staging tree. cpack sets
# DESTDIR to that tree, and file(INSTALL) puts an absolute destination under it.
set(overrides "@THERMEXP_LINTIAN_OVERRIDES@")
if(overrides)
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    message(FATAL_ERROR "cpack gave no staging tree (DESTDIR) for the package's own files")
  endif()
  file(INSTALL "${overrides}" DESTINATION "@CPACK_PACKAGING_INSTALL_PREFIX@/share/lintian/overrides"
       RENAME thermexp PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
