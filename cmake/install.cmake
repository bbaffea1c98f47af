# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` and the Debian package put on a Linux system besides
# the program itself: icons in the sizes menus ask for, AppStream data, manual
# pages in English and Chinese, the guides, the copyright and changelog, and
# the package description.

# PNG icons drawn from the SVG at build time.
add_executable(namesmith-rendericon src/app/rendericon.cpp)
target_link_libraries(namesmith-rendericon PRIVATE Qt6::Gui)
set(icon_pngs)
foreach(size 16 32 48 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/namesmith.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND namesmith-rendericon ${CMAKE_SOURCE_DIR}/src/resources/icons/namesmith.svg ${size} ${png}
    DEPENDS namesmith-rendericon ${CMAKE_SOURCE_DIR}/src/resources/icons/namesmith.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(namesmith-icons ALL DEPENDS ${icon_pngs})

install(FILES src/resources/io.github.namesmith.namesmith.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Where bash-completion looks a command's completion up by its name.
install(FILES src/resources/completion/namesmith
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The package's maintainer, also named in the changelog: the project itself,
# at its own address (or the about dialog's, when one is given); a distributor
# who rebuilds the package sets theirs here.
if(NAMESMITH_MAIL)
  set(maintainer_default "换名工坊 (NameSmith) developers <${NAMESMITH_MAIL}>")
else()
  set(maintainer_default "换名工坊 (NameSmith) developers <namesmith@users.noreply.github.com>")
endif()
set(NAMESMITH_MAINTAINER "${maintainer_default}" CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
configure_file(docs/changelog.in ${CMAKE_BINARY_DIR}/docs/changelog @ONLY)

# Manual pages and the changelog go in gzip'd, without a time stamp (-n), so
# that the same sources give the same package.
set(doc_gz)
foreach(pair "${CMAKE_SOURCE_DIR}/docs/namesmith.1|man/man1/namesmith.1.gz"
             "${CMAKE_SOURCE_DIR}/docs/namesmith.zh_CN.1|man/zh_CN/man1/namesmith.1.gz"
             "${CMAKE_BINARY_DIR}/docs/changelog|docs/changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  get_filename_component(out_dir ${CMAKE_BINARY_DIR}/${out} DIRECTORY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${in} ${CMAKE_BINARY_DIR}/${out}
    DEPENDS ${in}
    VERBATIM)
  list(APPEND doc_gz ${CMAKE_BINARY_DIR}/${out})
endforeach()
add_custom_target(namesmith-docs ALL DEPENDS ${doc_gz})
install(FILES ${CMAKE_BINARY_DIR}/man/man1/namesmith.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man/zh_CN/man1/namesmith.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
install(FILES README.zh-CN.md docs/copyright ${CMAKE_BINARY_DIR}/docs/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides the READMEs link to, beside the screenshot, so the links hold.
foreach(guide formats limits benchmarks fuzzing)
  install(FILES docs/${guide}.md docs/${guide}.zh-CN.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endforeach()

# The Debian package (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME namesmith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NAMESMITH_MAINTAINER}")
# CPack puts the summary first and indents each further line by one space,
# which the package tools fold into paragraphs; a line indented here would be
# shown verbatim.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch file renamer with a Chinese interface (换名工坊)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"NameSmith gathers the files of a folder, or files picked by hand, into a list,
gives them new names (typed, running numbers, find and replace, letter case,
a spreadsheet table, a template with photo dates and sequencing-trace tags, or
the repair of garbled Chinese names) and renames them in place or copies them
under the new names. A rename never replaces a file.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends from the shared libraries the installed programs link (dpkg-shlibdeps),
# plus what Qt loads at run time, which no linked library names: the SVG icon
# and image plugins, Qt's own Chinese texts and a font with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-image-formats-plugins, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
