# The documents every Debian package carries, made from the project's own:
# debian/copyright in Debian's machine-readable format from LICENSE, and
# debian/changelog in Debian's changelog format from CHANGELOG.md.  The
# maintainer is CPACK_PACKAGE_CONTACT, as in the packages' control files.

# Copyright: the licence text as the License paragraph's body.
file(STRINGS LICENSE license_lines)
set(license_body "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    string(APPEND license_body " .\n")
  elseif(NOT line STREQUAL "MIT License")
    string(APPEND license_body " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_body "${license_body}")
file(
  WRITE "${PROJECT_BINARY_DIR}/debian/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${copyright_holder}
License: Expat

License: Expat
${license_body}")

# The RFC 2822 date Debian's changelog wants, for a day at hour:00 UTC.
function(debian_date iso_date hour out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso_date}")
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "${CMAKE_MATCH_2} + 0")
  math(EXPR day "${CMAKE_MATCH_3} + 0")
  # Sakamoto's day of the week: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET day_names ${weekday} day_name)
  list(GET month_names ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  if(hour LESS 10)
    set(hour "0${hour}")
  endif()
  set(${out} "${day_name}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

# Changelog: one entry a version, the Keep a Changelog sections as items and
# their bullets beneath them, line breaks kept as CHANGELOG.md has them.
# CHANGELOG.md gives days only, while each Debian entry must be later than
# the one before: versions of one day are an hour apart, the oldest at 00:00.
file(STRINGS CHANGELOG.md changelog_lines)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## \\[[^]]+\\] - ([0-9-]+)$")
    list(APPEND release_days "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(changelog "")
set(entry_end "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## \\[([^]]+)\\] - ([0-9-]+)$")
    set(version "${CMAKE_MATCH_1}")
    set(day "${CMAKE_MATCH_2}")
    # The versions of this day listed below this one are older: one hour each.
    list(POP_FRONT release_days)
    set(older_same_day "${release_days}")
    list(FILTER older_same_day INCLUDE REGEX "^${day}$")
    list(LENGTH older_same_day hour)
    debian_date("${day}" ${hour} date)
    string(APPEND changelog "${entry_end}${PROJECT_NAME} (${version}) unstable; urgency=medium\n")
    set(entry_end "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
  elseif(line MATCHES "^## ")
    # Changes not yet released (## [Unreleased]) belong to no version.
    set(version "")
  elseif(version STREQUAL "")
  elseif(line MATCHES "^### (.*)$")
    string(APPEND changelog "\n  * ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND changelog "    - ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND changelog "      ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND changelog "${entry_end}")
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
file(WRITE "${PROJECT_BINARY_DIR}/debian/changelog" "${changelog}")
