# What `cmake --install` puts under the prefix, and the Debian package made of it (cpack).
#   bin/tallyhost
#   lib/tally/        the engine's shared libraries and the plug-ins libTallymonth.so, libTallysum.so
#   share/tally/templates/, share/man/man1/tallyhost.1, share/bash-completion/completions/tallyhost
set_target_properties(tallyhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${TALLY_INSTALL_LIBDIR}")
install(TARGETS tallyhost RUNTIME DESTINATION bin)
install(TARGETS tally_automation tally_database tally_sheet tally_hostkit Tallymonth Tallysum
        LIBRARY DESTINATION ${TALLY_INSTALL_LIBDIR})
install(FILES docs/tallyhost.1 DESTINATION share/man/man1)
install(FILES docs/tallyhost.bash-completion DESTINATION share/bash-completion/completions
        RENAME tallyhost)
install(FILES README.md samples/SCHEMA.md DESTINATION share/doc/tally)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tally developers <tally@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Monthly attendance, summary and wage report plug-ins with their host launcher")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries' dependencies as dpkg-shlibdeps finds them; our own libraries are private.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${CMAKE_BINARY_DIR}/lib")
# The message boxes' standard buttons in Chinese come from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk, libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb, libreoffice-calc")
include(CPack)
