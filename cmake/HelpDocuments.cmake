# The help documents beside the program, where the Help menu and F1 open them: the user guide
# (docs/user-guide/Quillora-UserGuide.html), the quick start guide (the guide's first sections) and the
# command-line documentation (the README's batch section). The office suite's converter makes the three PDFs
# in one run; where it is missing, fails or hangs, the build goes on without them (a warning says so) and does
# not try again until a source changes.
option(QUILLO_USER_GUIDE "Make the help documents (PDF) beside the program" ON)
if(QUILLO_USER_GUIDE)
  find_program(QUILLO_SOFFICE NAMES soffice libreoffice)
  set(QUILLO_USER_GUIDE_SOURCE ${CMAKE_SOURCE_DIR}/docs/user-guide/Quillora-UserGuide.html)
  set(QUILLO_HELP_STAMP ${CMAKE_BINARY_DIR}/user-guide/made.stamp)
  add_custom_command(
    OUTPUT ${QUILLO_HELP_STAMP}
    COMMAND ${CMAKE_COMMAND} -DSOFFICE=${QUILLO_SOFFICE} -DGUIDE=${QUILLO_USER_GUIDE_SOURCE}
            -DREADME=${CMAKE_SOURCE_DIR}/README.md -DWORK=${CMAKE_BINARY_DIR}/user-guide
            -DOUTDIR=${CMAKE_BINARY_DIR} -DSTAMP=${QUILLO_HELP_STAMP}
            -P ${CMAKE_SOURCE_DIR}/cmake/MakeHelpDocuments.cmake
    DEPENDS ${QUILLO_USER_GUIDE_SOURCE} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/MakeHelpDocuments.cmake
    COMMENT "Making the help documents (user guide, quick start guide, command-line options)"
    VERBATIM)
  add_custom_target(user-guide ALL DEPENDS ${QUILLO_HELP_STAMP})
endif()
