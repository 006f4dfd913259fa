# quillo_library(NAME DIR DEPS ...): the library quillo_NAME of the sources in DIR (not its sub-folders).
# A folder without sources yet is an interface library, so later work only adds files.
# EXCLUDE names sources of DIR (relative to the source tree) that another library builds.
function(quillo_library name dir)
  cmake_parse_arguments(QL "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(TRANSFORM QL_EXCLUDE PREPEND ${CMAKE_SOURCE_DIR}/)
  if(QL_EXCLUDE)
    list(REMOVE_ITEM srcs ${QL_EXCLUDE})
  endif()
  if(srcs)
    add_library(quillo_${name} STATIC ${srcs})
    target_include_directories(quillo_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(quillo_${name} PUBLIC ${QL_DEPS})
  else()
    add_library(quillo_${name} INTERFACE)
    target_include_directories(quillo_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(quillo_${name} INTERFACE ${QL_DEPS})
  endif()
endfunction()

# quillo_test(NAME DIR LIBS ...): one GoogleTest executable of the sources in tests/DIR.
function(quillo_test name dir)
  cmake_parse_arguments(QT "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    QUILLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/${dir}/data"
    QUILLO_CORPUS_DIR="${QUILLO_CORPUS_DIR}"
    QUILLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUILLO_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config/${name};QT_QPA_PLATFORM=offscreen")
endfunction()
