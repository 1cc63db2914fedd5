# Build helpers shared by every folder.

# Our own code builds with warnings as errors.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    -Wno-missing-field-initializers
    # GCC 12 at -O3 reports overlaps inside std::string's own copies that
    # cannot happen (a known false alarm of that compiler).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
  if(ORVANE_FUZZ)
    # The fuzz build is a clang build for finding crashes; the warnings are
    # enforced by the ordinary build.
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

# A shared library or module names every symbol it needs among the libraries
# it links, so a missing one fails the link rather than the load. Clang's
# AddressSanitizer (the fuzz build's) keeps its run-time in the executable
# alone: a library's calls into it are left for the loader to find there.
function(orvane_no_undefined target)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ORVANE_FUZZ OR ORVANE_SANITIZE)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# Every program of ours: in the sanitizer build it carries the leak check's
# list of the desktop libraries whose kept allocations are no leaks of ours
# (cmake/sanitizer_defaults.cpp); the sanitizer's run-time finds the list and
# its options by their names among the program's exported symbols.
if(ORVANE_SANITIZE)
  add_library(orvane_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  orvane_warnings(orvane_sanitizer_defaults)
endif()
function(orvane_program target)
  if(ORVANE_SANITIZE)
    target_link_libraries(${target} PRIVATE orvane_sanitizer_defaults)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions
      -Wl,--export-dynamic-symbol=__lsan_default_options)
  endif()
endfunction()

# Executables that hold 32-bit addresses (the viewer and the test programs)
# are linked at a fixed low address.
function(orvane_executable target)
  orvane_program(${target})
  target_link_options(${target} PRIVATE -no-pie)
  # The platform's keyboard and pointer state and the run's link are
  # one per process: the program hands its records to the copy of the
  # platform layer inside each run-time library it loads.
  target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=OrvaneProcessInput
    -Wl,--export-dynamic-symbol=OrvaneLink)
  orvane_warnings(${target})
endfunction()

# Sources of one folder (not its tests/), found by pattern so that adding a
# file needs no edit here.
function(orvane_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest program per folder: <dir>/tests/*.cpp.
#   orvane_tests(NAME name DIR dir LIBS lib... [LABELS label...])
function(orvane_tests)
  if(NOT ORVANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;DIR" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${T_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${T_NAME} ${srcs})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orvane_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_PROGRAM_DIR="${ORVANE_PROGRAM_DIR}"
    ORVANE_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/${T_DIR}/tests/data")
  orvane_executable(${T_NAME})
  set(props ENVIRONMENT "ORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
