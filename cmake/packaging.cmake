# `cpack -G DEB` in the build folder makes the Debian package of what `cmake --install` installs.
set(DUNVIK_MAINTAINER "Dunvik <dunvik@example.org>" CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME dunvik)
set(CPACK_PACKAGE_VENDOR Dunvik)
set(CPACK_PACKAGE_CONTACT ${DUNVIK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "éditeur d'archives IMG de GTA III, Vice City et San Andreas")
set(CPACK_PACKAGE_DESCRIPTION
  "Dunvik ouvre, liste, trie, fouille et modifie les archives de GTA III
et Vice City (un fichier .img de secteurs de 2048 octets et son
répertoire .dir) : extraction, ajout, remplacement, renommage,
suppression et reconstruction. Une commande interrompue laisse
l'archive entière, ancienne ou nouvelle. Le compagnon dunvik-cli fait
le même travail en ligne de commande.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(DUNVIK_GUI)
  # Run-time programs and data that the libraries do not name: Qt's French dialogs, and xdg-open
  # with xdg-mime for the browser and the file association, whose caches are refreshed when
  # their tools are there.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, xdg-utils")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package: its copyright and its changelog, compressed.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND gzip -9nf -k ${changelog}
  DEPENDS ${changelog})
add_custom_target(dunvik_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dunvik)

include(CPack)
