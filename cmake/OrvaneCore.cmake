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

# The names of the system messages (and whose word each is) and the dialogues
# a world may supply are generated from the system data's sources, so that a
# rule about a number stands where the number is defined. The tool leaves a
# header that would not change as it is. Every target but the tool's own
# chain compiles with them (orvane_use_generated_names, run last).
set(ORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(ORVANE_NAMES_STAMP ${CMAKE_BINARY_DIR}/generated/names.stamp)
add_custom_command(OUTPUT ${ORVANE_NAMES_STAMP}
  BYPRODUCTS ${ORVANE_GENERATED_DIR}/sysdata/message_names.h ${ORVANE_GENERATED_DIR}/sysdata/worlds_dialogues.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_GENERATED_DIR}/sysdata
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:make_sysdata> --names ${CMAKE_SOURCE_DIR}/sysdata ${ORVANE_GENERATED_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVANE_NAMES_STAMP}
  DEPENDS make_sysdata ${CMAKE_SOURCE_DIR}/sysdata/messages.txt ${CMAKE_SOURCE_DIR}/sysdata/dialogues.txt
  COMMENT "Generating the message and dialogue names"
  VERBATIM)
add_custom_target(orvane_sysdata_names DEPENDS ${ORVANE_NAMES_STAMP})

# The service slots' header reaches the message table, so nearly every
# library and program includes the generated names; the build's data tool,
# which writes them, and what it links cannot.
function(orvane_use_generated_names dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" AND
       NOT t MATCHES "^(make_sysdata|orvane_sysdata|orvane_files)$")
      target_include_directories(${t} PRIVATE ${ORVANE_GENERATED_DIR})
      add_dependencies(${t} orvane_sysdata_names)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    orvane_use_generated_names(${d})
  endforeach()
endfunction()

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
