# The build line's identity: SHA-256 of the version, every source file, the
# compiler and the build type (cmake/write_build_info.cmake), regenerated on
# every build but rewritten only when it changes, so a change recompiles one
# small file.
set(VT_BUILD_INFO_CPP ${CMAKE_BINARY_DIR}/generated_include/build_info.cpp)
add_custom_target(vt_build_info_gen
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DOUT=${VT_BUILD_INFO_CPP}
          -DVERSION=${PROJECT_VERSION}
          "-DCOMPILER=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS}"
          "-DBUILD_TYPE=${CMAKE_BUILD_TYPE} sanitize=${VANTORINE_SANITIZE}"
          -P ${CMAKE_SOURCE_DIR}/cmake/write_build_info.cmake
  BYPRODUCTS ${VT_BUILD_INFO_CPP}
  COMMENT "build identity")
add_library(vt_build_info STATIC ${VT_BUILD_INFO_CPP})
add_dependencies(vt_build_info vt_build_info_gen)
