# The user guide: docs/user-guide/Quillora-UserGuide.html made into Quillora-UserGuide.pdf beside the program,
# where Help and F1 open it. The office suite's converter does the work; where it is missing, fails or hangs,
# the build goes on without the guide (a warning says so) and does not try again until the source changes.
option(QUILLO_USER_GUIDE "Make the user guide PDF beside the program" ON)
if(QUILLO_USER_GUIDE)
  find_program(QUILLO_SOFFICE NAMES soffice libreoffice)
  set(QUILLO_USER_GUIDE_SOURCE ${CMAKE_SOURCE_DIR}/docs/user-guide/Quillora-UserGuide.html)
  set(QUILLO_USER_GUIDE_STAMP ${CMAKE_BINARY_DIR}/user-guide/made.stamp)
  add_custom_command(
    OUTPUT ${QUILLO_USER_GUIDE_STAMP}
    COMMAND ${CMAKE_COMMAND} -DSOFFICE=${QUILLO_SOFFICE} -DSOURCE=${QUILLO_USER_GUIDE_SOURCE}
            -DWORK=${CMAKE_BINARY_DIR}/user-guide -DOUTPUT=${CMAKE_BINARY_DIR}/Quillora-UserGuide.pdf
            -DSTAMP=${QUILLO_USER_GUIDE_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/MakeUserGuide.cmake
    DEPENDS ${QUILLO_USER_GUIDE_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/MakeUserGuide.cmake
    COMMENT "Making the user guide (Quillora-UserGuide.pdf)"
    VERBATIM)
  add_custom_target(user-guide ALL DEPENDS ${QUILLO_USER_GUIDE_STAMP})
endif()
