# The engine's and the game's areas as layers.
#
# Every folder engine/<area>/ and game/<area>/ is one static library (pufkin_engine_<area>,
# pufkin_game_<area>) declared once in cmake/areas.cmake with its rank and what it uses. An area
# may use only areas of a lower rank (and anything of the engine, for a game area); an area that
# names one of its own rank or above stops the configure, and so does a source file that includes
# a header of an area it does not use. The layer_check_* programs then link each area's every
# object against what it declares alone, so a call upward that slipped past the include check
# fails to link.
#
# In script mode (cmake -P cmake/check_layers.cmake) the same table is read and checked without
# making targets: tests/layers runs it with an upward use injected and expects the refusal.

set_property(GLOBAL PROPERTY PUFKIN_AREAS "")

function(_pufkin_area_fail msg)
  # One unwrapped line that names the culprit, then the stop.
  message(NOTICE "layers: ${msg}")
  message(FATAL_ERROR "layers: refused (the layer table is cmake/areas.cmake; docs/architecture.md says what may use what)")
endfunction()

# pufkin_area(<engine|game>/<name> RANK <n> [USES <root>/<area>...] [PUBLIC <libs>...] [PRIVATE <libs>...])
function(pufkin_area id)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "RANK" "USES;PUBLIC;PRIVATE")
  if(NOT id MATCHES "^(engine|game)/([a-z0-9_]+)$")
    _pufkin_area_fail("'${id}' is not engine/<area> or game/<area>")
  endif()
  set(root ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(NOT DEFINED A_RANK)
    _pufkin_area_fail("${id} has no RANK")
  endif()
  get_property(known GLOBAL PROPERTY PUFKIN_AREAS)
  if(id IN_LIST known)
    _pufkin_area_fail("${id} is declared twice")
  endif()

  # Injected by the layer test: PUFKIN_EXTRA_USES="game/state=game/room;..."
  foreach(extra ${PUFKIN_EXTRA_USES})
    if(extra MATCHES "^${id}=(.+)$")
      list(APPEND A_USES ${CMAKE_MATCH_1})
    endif()
  endforeach()

  set(closure "")
  foreach(dep ${A_USES})
    string(REGEX MATCH "^[a-z]+" dep_root "${dep}")
    if(root STREQUAL "engine" AND dep_root STREQUAL "game")
      _pufkin_area_fail("${id} may not use ${dep}: the engine knows nothing of the game")
    endif()
    if(NOT dep IN_LIST known)
      _pufkin_area_fail("${id} (rank ${A_RANK}) may not use ${dep}, which is not below it in the layer table")
    endif()
    get_property(dep_rank GLOBAL PROPERTY PUFKIN_AREA_RANK_${dep})
    if(dep_root STREQUAL root AND NOT dep_rank LESS A_RANK)
      _pufkin_area_fail("${id} (rank ${A_RANK}) may not use ${dep} (rank ${dep_rank}): an area uses only areas below it")
    endif()
    get_property(dep_closure GLOBAL PROPERTY PUFKIN_AREA_CLOSURE_${dep})
    list(APPEND closure ${dep} ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)

  set_property(GLOBAL APPEND PROPERTY PUFKIN_AREAS ${id})
  set_property(GLOBAL PROPERTY PUFKIN_AREA_RANK_${id} ${A_RANK})
  set_property(GLOBAL PROPERTY PUFKIN_AREA_CLOSURE_${id} "${closure}")

  # Every header a source file includes from engine/ or game/ must belong to the area itself or
  # to one it uses (directly or through another).
  set(src_root "${PUFKIN_LAYERS_SOURCE_ROOT}")
  if(NOT src_root)
    set(src_root "${CMAKE_SOURCE_DIR}")
  endif()
  file(GLOB_RECURSE files "${src_root}/${id}/*.cpp" "${src_root}/${id}/*.h")
  foreach(f ${files})
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"(engine|game)/[a-z0-9_]+/")
    foreach(line ${includes})
      string(REGEX MATCH "\"((engine|game)/[a-z0-9_]+)/" _ "${line}")
      set(inc ${CMAKE_MATCH_1})
      if(NOT inc STREQUAL id AND NOT inc IN_LIST closure)
        file(RELATIVE_PATH rel "${src_root}" "${f}")
        _pufkin_area_fail("${rel} includes ${inc}, which ${id} does not use")
      endif()
    endforeach()
  endforeach()

  if(CMAKE_SCRIPT_MODE_FILE)
    return()
  endif()

  # What linking this area means: its library, or, for an area declared ahead of its code, what
  # it uses (so the areas above it link the layers below all the same).
  set(dep_libs "")
  foreach(dep ${A_USES})
    get_property(dep_link GLOBAL PROPERTY PUFKIN_AREA_LINK_${dep})
    list(APPEND dep_libs ${dep_link})
  endforeach()
  list(REMOVE_DUPLICATES dep_libs)

  set(lib pufkin_${root}_${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${id}/*.cpp)
  if(NOT srcs)
    set_property(GLOBAL PROPERTY PUFKIN_AREA_LINK_${id} "${dep_libs}")
    return()
  endif()
  set_property(GLOBAL PROPERTY PUFKIN_AREA_LINK_${id} ${lib})
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${dep_libs} ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY PUFKIN_AREA_LIBS_${root} ${lib})

  if(PUFKIN_LAYER_CHECKS)
    # All of the area's objects, linked against what it declares and nothing else.
    add_executable(layer_check_${root}_${name} ${CMAKE_SOURCE_DIR}/cmake/layer_check_main.cpp)
    target_link_libraries(layer_check_${root}_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    set_target_properties(layer_check_${root}_${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks)
  endif()
endfunction()

# Every folder under engine/ and game/ has its line in the table.
function(pufkin_areas_all_declared)
  get_property(known GLOBAL PROPERTY PUFKIN_AREAS)
  set(src_root "${PUFKIN_LAYERS_SOURCE_ROOT}")
  if(NOT src_root)
    set(src_root "${CMAKE_SOURCE_DIR}")
  endif()
  foreach(root engine game)
    file(GLOB dirs LIST_DIRECTORIES true "${src_root}/${root}/*")
    foreach(d ${dirs})
      if(IS_DIRECTORY ${d})
        get_filename_component(name ${d} NAME)
        if(NOT "${root}/${name}" IN_LIST known)
          _pufkin_area_fail("${root}/${name} has no line in the layer table")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
