# Third-party libraries, all from Debian's packages (scripts/setup installs
# them).  Everything the runtime links comes through the vt_deps target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
pkg_check_modules(VT_PKG REQUIRED IMPORTED_TARGET
  sdl2 libwebp liblzma libzstd flac libxxhash fmt spng)

add_library(vt_deps INTERFACE)
target_link_libraries(vt_deps INTERFACE
  Threads::Threads OpenSSL::Crypto ZLIB::ZLIB PkgConfig::VT_PKG ${CMAKE_DL_LIBS})
# stb is header-only.  toml++ is compiled from its headers inside
# platform/toml_read.cpp with our nesting limit, the same in every unit.
target_include_directories(vt_deps SYSTEM INTERFACE /usr/include/stb)
target_compile_definitions(vt_deps INTERFACE TOML_HEADER_ONLY=0 TOML_MAX_NESTED_VALUES=64)
