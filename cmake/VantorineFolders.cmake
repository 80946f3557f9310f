# Each runtime folder is an object library of its own (vt_<folder>) holding
# every .cpp/.c directly in it; together they form one static library, since
# the subsystems call each other both ways.  Globbing keeps new files from
# touching this file; CONFIGURE_DEPENDS re-globs on every build.
function(vantorine_runtime_library name)
  set(objects)
  foreach(folder IN LISTS ARGN)
    file(GLOB sources CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    # main.cpp is the executable's own; everything else in app/ is runtime.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    # A subfolder such as debug/rings becomes vt_debug_rings.
    string(MAKE_C_IDENTIFIER ${folder} id)
    add_library(vt_${id} OBJECT ${sources})
    target_link_libraries(vt_${id} PUBLIC vt_build_settings)
    list(APPEND objects $<TARGET_OBJECTS:vt_${id}>)
  endforeach()
  add_library(${name} STATIC ${objects})
  target_link_libraries(${name} PUBLIC vt_build_settings)
endfunction()
