# The viewer's portable core, one static library per subsystem. Each library
# links only the layers below it, and a link check (below) refuses a call
# that reaches upward:
#
#   platform   our layer over Linux
#   base       leaf services every subsystem uses (engine/base)
#   byte code  the script language's stored format: instruction lengths,
#              variable and init blocks (script/byte_code, script_variables),
#              which world set-up resets and checks
#   world      the world database and part files
#   engine     the world engine and the library interface (engine, engine/host)
#   render     views of the object tree, display lists and 2-D drawing
#   dialogue   the dialogue system, drawn through the display lists
#   script     the script machine and its built-ins, which reach dialogues
#
# The viewer's assembly (shell/) sits on top and joins the layers through
# their tables of functions.

function(orvane_layer target)
  cmake_parse_arguments(L "" "" "DIRS;FILES;EXCLUDE;DEPENDS" ${ARGN})
  orvane_sources(sources ${L_DIRS})
  list(TRANSFORM L_FILES PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM L_EXCLUDE PREPEND ${CMAKE_SOURCE_DIR}/)
  list(APPEND sources ${L_FILES})
  if(L_EXCLUDE)
    list(REMOVE_ITEM sources ${L_EXCLUDE})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${L_DEPENDS})
  orvane_warnings(${target})
  # Every object of the layer linked with nothing but the layers below it:
  # a symbol of a higher layer stays undefined and the link fails.
  add_executable(${target}_link_check ${CMAKE_SOURCE_DIR}/cmake/link_check.cpp)
  target_link_libraries(${target}_link_check PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>" ${L_DEPENDS})
  set_target_properties(${target}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/checks)
  orvane_executable(${target}_link_check)
endfunction()

orvane_layer(orvane_base DIRS engine/base DEPENDS orvane_platform)
set(ORVANE_BYTE_CODE_FILES script/byte_code.cpp script/script_variables.cpp)
orvane_layer(orvane_byte_code FILES ${ORVANE_BYTE_CODE_FILES} DEPENDS orvane_base)
orvane_layer(orvane_world DIRS world DEPENDS orvane_byte_code)
orvane_layer(orvane_engine DIRS engine engine/host DEPENDS orvane_world)
orvane_layer(orvane_render DIRS render DEPENDS orvane_engine)
orvane_layer(orvane_dialogue DIRS dialogue DEPENDS orvane_render)
orvane_layer(orvane_script DIRS script EXCLUDE ${ORVANE_BYTE_CODE_FILES} DEPENDS orvane_dialogue)

# All of them, for the programs and tests that use the whole core.
add_library(orvane_core INTERFACE)
target_link_libraries(orvane_core INTERFACE
  orvane_script orvane_dialogue orvane_render orvane_engine orvane_world orvane_byte_code orvane_base
  orvane_platform)

# Includes that reach up a layer, platform headers outside platform/, and
# copies of the owned words; and the check itself on small planted trees.
if(ORVANE_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Layers.IncludesPointDownAndPlatformHeadersStayInPlatform
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/check_layers.py ${CMAKE_SOURCE_DIR})
  add_test(NAME Layers.CheckRefusesAPlantedCopyOfEachOwnedFamily
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/tests/check_layers_test.py ${CMAKE_SOURCE_DIR})
endif()

orvane_tests(NAME base_tests DIR engine/base LIBS orvane_base)
orvane_tests(NAME world_tests DIR world LIBS orvane_core orvane_assembled_tests)
orvane_tests(NAME engine_tests DIR engine LIBS orvane_core orvane_test_drivers orvane_assembled_tests)
orvane_tests(NAME engine_host_tests DIR engine/host LIBS orvane_core orvane_assembled_tests)
orvane_tests(NAME render_tests DIR render LIBS orvane_core)
orvane_tests(NAME script_tests DIR script LIBS orvane_core orvane_assembled_tests)
orvane_tests(NAME dialogue_tests DIR dialogue LIBS orvane_core orvane_test_drivers yis_drivers orvane_assembled_tests)

# Viewpoint paths must come out the same on every build: no fused
# multiply-add in their float steps.
set_source_files_properties(${CMAKE_SOURCE_DIR}/world/motion_paths.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
