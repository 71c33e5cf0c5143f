cmake_minimum_required(VERSION 3.25)
# cmake [-DPUFKIN_EXTRA_USES=game/state=game/room] [-DPUFKIN_LAYERS_SOURCE_ROOT=DIR] -P cmake/check_layers.cmake
# Reads the layer table and checks it (ranks and includes) without configuring a build.
get_filename_component(_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_SOURCE_DIR "${_root}")
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/areas.cmake)
pufkin_areas_all_declared()
message(STATUS "layers: ok")
