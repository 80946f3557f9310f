# vantorine_recomp_unit(<target> TABLE <unit.toml>
#                       [FILES <n>] [RUNTIME_HEADER <header>] [COMPILE_OPTIONS <opts>...]
#                       [DEPENDS <files>...]    # e.g. the linked image an `elf =` listing names
#                       [IMAGE <file>]          # also write the unit's assembled guest bytes
#                       [INLINE_STEP loops|all|none])  # override the table's inline_step rule
#                       (default: ${VT_RECOMP_INLINE_STEP} when the including scope sets it)
# vantorine_recomp_tables(<target> UNITS <unit targets>... [RUNTIME_HEADER <header>]
#                         [GAME_BASE <physical> GAME_WORDS <n>] [DESCRIPTORS <n>])
#
# Assembles the listings a unit table names, runs the translator over them
# and compiles the emitted C++ into the object library <target>.  The
# translation reruns only when the table, a listing (or a file it includes)
# or the translator itself changes: the translator writes a depfile with
# everything it read.  The emitted files go to the build tree; the row list
# <name>.rows.json lies beside them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VT_MIPSEL_AS mipsel-linux-gnu-as REQUIRED)
find_program(VT_MIPSEL_LD mipsel-linux-gnu-ld REQUIRED)
find_program(VT_MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
set(VT_RECOMP_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vantorine_recomp_unit target)
  cmake_parse_arguments(R "" "TABLE;FILES;RUNTIME_HEADER;IMAGE;INLINE_STEP" "COMPILE_OPTIONS;DEPENDS" ${ARGN})
  if(NOT R_TABLE)
    message(FATAL_ERROR "vantorine_recomp_unit(${target}): TABLE is required")
  endif()
  get_filename_component(table ${R_TABLE} ABSOLUTE)
  if(NOT R_FILES)
    set(R_FILES 1)
  endif()
  if(NOT R_RUNTIME_HEADER)
    set(R_RUNTIME_HEADER codegen_abi/translated_unit.h)
  endif()
  # The unit's name decides the output names; reconfigure when the table changes.
  file(STRINGS ${table} name_line REGEX "^name *= *\"[A-Za-z_0-9]+\"" LIMIT_COUNT 1)
  string(REGEX REPLACE "^name *= *\"([A-Za-z_0-9]+)\".*" "\\1" name "${name_line}")
  if(NOT name)
    message(FATAL_ERROR "${table}: no [unit] name")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})

  set(out ${CMAKE_CURRENT_BINARY_DIR}/recomp/${name})
  set(sources)
  if(R_FILES EQUAL 1)
    list(APPEND sources ${out}/${name}.cpp)
  else()
    math(EXPR last "${R_FILES} - 1")
    foreach(k RANGE ${last})
      list(APPEND sources ${out}/${name}_${k}.cpp)
    endforeach()
  endif()
  set(image_args)
  set(image_out)
  if(R_IMAGE)
    set(image_args --image ${R_IMAGE})
    set(image_out ${R_IMAGE})
  endif()
  if(NOT R_INLINE_STEP AND VT_RECOMP_INLINE_STEP)
    set(R_INLINE_STEP ${VT_RECOMP_INLINE_STEP})
  endif()
  if(R_INLINE_STEP)
    list(APPEND image_args --inline-step ${R_INLINE_STEP})
  endif()
  file(GLOB translator CONFIGURE_DEPENDS ${VT_RECOMP_DIR}/recomp.py ${VT_RECOMP_DIR}/recomplib/*.py
       ${VT_RECOMP_DIR}/listing/*)
  add_custom_command(
    OUTPUT ${sources} ${out}/${name}.rows.json ${image_out}
    COMMAND ${Python3_EXECUTABLE} ${VT_RECOMP_DIR}/recomp.py translate
            --table ${table} --out-dir ${out} --files ${R_FILES}
            --runtime-header ${R_RUNTIME_HEADER} --depfile ${out}/${name}.d
            --work-dir ${out}/asm ${image_args}
            --as ${VT_MIPSEL_AS} --ld ${VT_MIPSEL_LD} --objcopy ${VT_MIPSEL_OBJCOPY}
    DEPENDS ${table} ${translator} ${R_DEPENDS}
    DEPFILE ${out}/${name}.d
    COMMENT "Translating guest unit ${name}"
    VERBATIM)
  add_library(${target} OBJECT ${sources})
  set_property(TARGET ${target} PROPERTY VT_RECOMP_ROWS ${out}/${name}.rows.json)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(TARGET vt_build_settings)
    target_link_libraries(${target} PRIVATE vt_build_settings)
  endif()
  if(R_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${R_COMPILE_OPTIONS})
  endif()
endfunction()

# The entry tables (BIOS dispatch rows, game rows, descriptors, word index,
# the tables-present flag) from the row lists of the given unit targets.
function(vantorine_recomp_tables target)
  cmake_parse_arguments(R "" "RUNTIME_HEADER;GAME_BASE;GAME_WORDS;DESCRIPTORS" "UNITS" ${ARGN})
  if(NOT R_RUNTIME_HEADER)
    set(R_RUNTIME_HEADER codegen_abi/translated_unit.h)
  endif()
  set(rows)
  foreach(u IN LISTS R_UNITS)
    get_property(r TARGET ${u} PROPERTY VT_RECOMP_ROWS)
    list(APPEND rows ${r})
  endforeach()
  set(extra)
  if(R_GAME_BASE)
    list(APPEND extra --game-base ${R_GAME_BASE} --game-words ${R_GAME_WORDS})
  endif()
  if(R_DESCRIPTORS)
    list(APPEND extra --descriptors ${R_DESCRIPTORS})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/recomp/${target}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${VT_RECOMP_DIR}/recomp.py tables --rows ${rows} --out ${out}
            --header ${R_RUNTIME_HEADER} ${extra}
    DEPENDS ${rows} ${VT_RECOMP_DIR}/recomp.py ${VT_RECOMP_DIR}/recomplib/tables.py
    COMMENT "Building the entry tables ${target}"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(TARGET vt_build_settings)
    target_link_libraries(${target} PRIVATE vt_build_settings)
  endif()
endfunction()

# vantorine_recomp_lockstep_list(<output .inc> UNITS <unit targets>...)
# Every game entry row of the given units as initialisers
# {unit, pc, function start, body start, body end} for the generic lockstep
# test (tests/game/unit_lockstep_test.cpp).
function(vantorine_recomp_lockstep_list out)
  cmake_parse_arguments(R "" "" "UNITS" ${ARGN})
  set(rows)
  foreach(u IN LISTS R_UNITS)
    get_property(r TARGET ${u} PROPERTY VT_RECOMP_ROWS)
    list(APPEND rows ${r})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${VT_RECOMP_DIR}/recomp.py lockstep --rows ${rows} --out ${out}
    DEPENDS ${rows} ${VT_RECOMP_DIR}/recomp.py ${VT_RECOMP_DIR}/recomplib/tables.py
    COMMENT "Listing the game entry rows for the lockstep test"
    VERBATIM)
endfunction()
