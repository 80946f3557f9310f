# libFuzzer executables of the fuzz targets in tests/fuzz/ (scripts/fuzz
# configures build-fuzz with clang and this option).  Every target is one
# entry function of a test file, chosen by a define where a file holds two.
set(VT_FUZZ_TARGETS
  "chd:chd_fuzz.cpp:"
  "toml:toml_fuzz.cpp:"
  "cue:text_files_fuzz.cpp:"
  "port_ini:text_files_fuzz.cpp:VT_FUZZ_PORT_INI"
  "iso:binary_files_fuzz.cpp:"
  "exe_header:binary_files_fuzz.cpp:VT_FUZZ_EXE_HEADER")
foreach(spec IN LISTS VT_FUZZ_TARGETS)
  string(REPLACE ":" ";" parts "${spec}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/${file})
  target_compile_definitions(fuzz_${name} PRIVATE VT_LIBFUZZER)
  list(LENGTH parts n)
  if(n GREATER 2)
    list(GET parts 2 pick)
    if(pick)
      target_compile_definitions(fuzz_${name} PRIVATE ${pick})
    endif()
  endif()
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE vantorine_runtime vt_build_settings)
endforeach()
