# What the installed files say about this release. The version is project()'s; the changelog's
# newest entry must be for it, and gives the release date that the manual pages and the AppStream
# file show.
set(KELVARO_APP_ID example.orvitek.kelvaro)
set(KELVARO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvaro)

set(KELVARO_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVARO_CHANGELOG})
file(STRINGS ${KELVARO_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kelvaro \\(([^)]+)\\)")
    message(FATAL_ERROR "packaging/changelog: the first line is not a changelog entry's heading")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: the newest entry is for ${CMAKE_MATCH_1}; add one "
                        "for ${PROJECT_VERSION}")
endif()
file(STRINGS ${KELVARO_CHANGELOG} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry has no date")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month_index)
math(EXPR month "${month_index} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
set(KELVARO_RELEASE_DATE ${year}-${month}-${day})
