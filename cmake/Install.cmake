# Install layout and the Debian package.
#
# The programs look for mixscribe.htm and templates/ beside their own executable, so everything
# they need goes into one program folder. On Windows that folder is the install prefix itself;
# on Linux it is lib/mixscribe under the prefix, with commands in bin/ that are relative
# symlinks into it (the programs resolve their folder through /proc/self/exe, i.e. through
# the link).

include(GNUInstallDirs)

set(mixscribe_resources ${PROJECT_SOURCE_DIR}/resources)
set(mixscribe_packaging ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
    set(MIXSCRIBE_PROGRAM_DIR .)
else()
    # Not CMAKE_INSTALL_LIBDIR: that is a multiarch path on Debian, and this folder holds
    # programs and pages rather than libraries.
    set(MIXSCRIBE_PROGRAM_DIR lib/mixscribe)
endif()

set(mixscribe_programs mixscribe-convert)
if(TARGET Mixscribe)
    list(PREPEND mixscribe_programs Mixscribe)
endif()
# They link only the system's Qt, so the $ORIGIN run path Qt's project setup adds is noise.
set_target_properties(${mixscribe_programs} PROPERTIES INSTALL_RPATH "")
install(TARGETS ${mixscribe_programs} RUNTIME DESTINATION ${MIXSCRIBE_PROGRAM_DIR})

if(WIN32 AND TARGET Mixscribe)
    # The resource compiler gets the icon by absolute path, wherever the build folder is.
    set(MIXSCRIBE_ICO ${mixscribe_resources}/icons/mixscribe.ico)
    configure_file(${mixscribe_packaging}/windows/mixscribe.rc.in
                   ${CMAKE_BINARY_DIR}/mixscribe.rc @ONLY)
    target_sources(Mixscribe PRIVATE ${CMAKE_BINARY_DIR}/mixscribe.rc)
endif()

if(EXISTS ${mixscribe_resources}/mixscribe.htm)
    install(FILES ${mixscribe_resources}/mixscribe.htm DESTINATION ${MIXSCRIBE_PROGRAM_DIR})
endif()
if(EXISTS ${mixscribe_resources}/templates/default_template.htm)
    install(FILES ${mixscribe_resources}/templates/default_template.htm
            DESTINATION ${MIXSCRIBE_PROGRAM_DIR}/templates)
endif()
# The templates for the common jobs ship beside the default one, for a user to pick or copy.
foreach(template default_changes.htm default_catalogue.htm track_sheet.csv markers.csv session.md
        chapters.txt)
    if(EXISTS ${mixscribe_resources}/templates/${template})
        install(FILES ${mixscribe_resources}/templates/${template}
                DESTINATION ${MIXSCRIBE_PROGRAM_DIR}/templates)
    endif()
endforeach()
# The help page's examples come from the sample project, so it ships beside the page.
if(EXISTS ${mixscribe_resources}/samples/sample.rpp)
    install(FILES ${mixscribe_resources}/samples/sample.rpp
            DESTINATION ${MIXSCRIBE_PROGRAM_DIR}/samples)
endif()
install(FILES ${mixscribe_resources}/icons/mixscribe.svg
              ${mixscribe_resources}/icons/mixscribe-256.png
              ${mixscribe_resources}/icons/mixscribe.ico
        DESTINATION ${MIXSCRIBE_PROGRAM_DIR}/icons)
if(WIN32)
    # The licence asks to travel with every copy; the installer shows the same file.
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${MIXSCRIBE_PROGRAM_DIR}
            RENAME LICENSE.txt)
endif()

if(NOT WIN32)
    # Relative links keep the tree relocatable: cmake --install --prefix, DESTDIR and CPack's
    # staging all see the same link text.
    file(RELATIVE_PATH mixscribe_bin_to_program /prefix/${CMAKE_INSTALL_BINDIR}
         /prefix/${MIXSCRIBE_PROGRAM_DIR})
    set(mixscribe_commands mixscribe-convert)
    if(TARGET Mixscribe)
        list(PREPEND mixscribe_commands "$<TARGET_FILE_NAME:Mixscribe>")
    endif()
    foreach(cmd IN LISTS mixscribe_commands)
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${cmd}\")
            message(STATUS \"Installing: \${link}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(CREATE_LINK \"${mixscribe_bin_to_program}/${cmd}\" \"\${link}\" SYMBOLIC)
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
        ")
    endforeach()

    install(FILES ${mixscribe_packaging}/linux/mixscribe.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${mixscribe_packaging}/linux/mixscribe-mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME mixscribe.xml)
    foreach(size 16 22 24 32 48 64 128 256)
        install(FILES ${mixscribe_resources}/icons/mixscribe-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME mixscribe.png)
    endforeach()
    install(FILES ${mixscribe_resources}/icons/mixscribe.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    # What Debian asks of every package: the licence in machine-readable form, the package's
    # changelog and a manual page per command, compressed with gzip -9n (no name, no time
    # stamp) so that the package is the same from build to build.
    find_program(GZIP_EXECUTABLE gzip REQUIRED)
    set(mixscribe_debian_docs ${CMAKE_BINARY_DIR}/debian-docs)
    set(mixscribe_compressed)
    set(mixscribe_pages mixscribe-convert)
    if(TARGET Mixscribe)
        list(PREPEND mixscribe_pages mixscribe)
    endif()
    set(mixscribe_to_compress "debian/changelog=changelog.Debian")
    foreach(page IN LISTS mixscribe_pages)
        list(APPEND mixscribe_to_compress "linux/${page}.1=${page}.1")
    endforeach()
    foreach(entry IN LISTS mixscribe_to_compress)
        string(REPLACE "=" ";" entry "${entry}")
        list(GET entry 0 source)
        list(GET entry 1 name)
        add_custom_command(OUTPUT ${mixscribe_debian_docs}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${mixscribe_packaging}/${source}
                    ${mixscribe_debian_docs}/${name}
            COMMAND ${GZIP_EXECUTABLE} -9nf ${mixscribe_debian_docs}/${name}
            DEPENDS ${mixscribe_packaging}/${source} VERBATIM)
        list(APPEND mixscribe_compressed ${mixscribe_debian_docs}/${name}.gz)
    endforeach()
    add_custom_target(mixscribe_debian_docs ALL DEPENDS ${mixscribe_compressed})
    install(FILES ${mixscribe_packaging}/debian/copyright
                  ${mixscribe_debian_docs}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mixscribe)
    foreach(page IN LISTS mixscribe_pages)
        install(FILES ${mixscribe_debian_docs}/${page}.1.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
    install(FILES ${mixscribe_packaging}/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME mixscribe)
endif()

# Debian package: cpack -G DEB in the build folder gives mixscribe_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME mixscribe)
set(CPACK_PACKAGE_VENDOR Mixscribe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "documents REAPER projects as printable HTML pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Mixscribe reads a REAPER project file (.rpp) and expands an HTML template
into a page that describes the project: tempo, time signature, sample rate
and notes, and for every track its name, volume, pan, mute and solo state,
folder membership, effects, media items, sends and receives. The page is
shown in the main window and can be printed.

mixscribe-convert does the same from the command line.")
set(CPACK_PACKAGE_CONTACT
    "Mixscribe maintainers <maintainers@users.noreply.c-seed-b1ed441b.example>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Mixscribe)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian's packaging of the upstream version, revision 1: mixscribe_1.0.6-1_amd64.deb, whose
# changelog is changelog.Debian.gz (packaging/debian/changelog names the same revision).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps only sees linked libraries. fonts-liberation gives metric-compatible faces
# for the Windows fonts that pages and dialogs name (Arial, Times New Roman, Courier New);
# Qt's xcb platform plugin is merely recommended by libqt6gui6, yet without it no window opens.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
