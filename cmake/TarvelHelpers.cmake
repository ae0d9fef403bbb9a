# One library per subsystem folder. Every .cpp/.qrc file of the folder (not of
# its sub-folders) belongs to the library; headers are found from the project
# root ("engine/kVR_ColorProfileIF.h") and from the folder itself. EXCLUDE
# names files of the folder that stay out (a program's main, for instance).
function(tarvel_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.c"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  foreach(_excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _sources "${CMAKE_CURRENT_SOURCE_DIR}/${_excluded}")
  endforeach()
  set(_compiled ${_sources})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT _compiled)
    # A subsystem that has no code yet: an interface target, so that the
    # layers above can already name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE
        "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC
      "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# One GoogleTest executable per test folder; every test is registered with
# CTest on its own. The main comes from tests/common (core or gui flavour).
function(tarvel_add_tests name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
                                      "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE tarvel_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE tarvel_testmain_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  target_compile_definitions(${name} PRIVATE
      TARVEL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      TARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Tests are listed when ctest runs (under the virtual X server), not at
  # build time. Tests that make windows run without LeakSanitizer: the
  # system's D-Bus, fontconfig and Mesa libraries keep allocations at exit.
  if(ARG_GUI)
    set(_env "ASAN_OPTIONS=detect_leaks=0")
  else()
    set(_env "")
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "${_env}")
endfunction()
