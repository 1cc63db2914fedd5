# The viewer's portable core, one static library per layer so that the viewer
# and the test programs link the same objects.

# The leaf services every subsystem uses: system messages and their
# formatting, number texts, the exit text, the alert box, fixed-point maths,
# random numbers and the part-kind table. They include only themselves,
# include/ and platform/.
orvane_sources(ORVANE_BASE_SOURCES engine/base)
add_library(orvane_base STATIC ${ORVANE_BASE_SOURCES})
target_include_directories(orvane_base PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(orvane_base PUBLIC orvane_platform)
orvane_warnings(orvane_base)

# World database, engine, renderer, script machine and dialogue system.
orvane_sources(ORVANE_CORE_SOURCES world engine engine/host render script dialogue)
add_library(orvane_core STATIC ${ORVANE_CORE_SOURCES})
target_include_directories(orvane_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(orvane_core PUBLIC orvane_base orvane_platform)
orvane_warnings(orvane_core)

orvane_tests(NAME base_tests DIR engine/base LIBS orvane_base)
orvane_tests(NAME world_tests DIR world LIBS orvane_core)
orvane_tests(NAME engine_tests DIR engine LIBS orvane_core orvane_test_drivers)
orvane_tests(NAME engine_host_tests DIR engine/host LIBS orvane_core)
orvane_tests(NAME render_tests DIR render LIBS orvane_core)
orvane_tests(NAME script_tests DIR script LIBS orvane_core)
orvane_tests(NAME dialogue_tests DIR dialogue LIBS orvane_core orvane_test_drivers yis_drivers)

# Viewpoint paths must come out the same on every build: no fused
# multiply-add in their float steps.
set_source_files_properties(${CMAKE_SOURCE_DIR}/world/motion_paths.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
