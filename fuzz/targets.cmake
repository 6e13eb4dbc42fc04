# The fuzz targets: each fuzz/<name>.cpp, with its seed corpus in
# fuzz/corpus/<name>. Shared by fuzz/CMakeLists.txt (the libFuzzer build) and
# tests/fuzz_corpus (the replay of every corpus in the test suite); both
# build them from the library targets the game and the tool are made of.
set(QUADREL_FUZZ_TARGETS questions phrases pictures hall_of_fame setup_form font key_script csv_import window_conf data_check picture_png import_formats set_file stream)

# What a target is built from: the game on the headless backend (through
# fuzz_support), unless named here.
set(QUADREL_FUZZ_LIBS_csv_import quadrelle_db_lib)
set(QUADREL_FUZZ_LIBS_window_conf quadrel_desktop)
set(QUADREL_FUZZ_LIBS_data_check quadrelle_db_lib)
set(QUADREL_FUZZ_LIBS_picture_png quadrelle_db_lib)
set(QUADREL_FUZZ_LIBS_import_formats quadrelle_db_lib)
set(QUADREL_FUZZ_LIBS_set_file quadrel_sets)

set(QUADREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# One program <prefix><name> for each target, linked with engine: the
# fuzzing engine, or a main that replays a corpus.
function(quadrel_add_fuzz_targets prefix engine)
  get_filename_component(root ${QUADREL_FUZZ_DIR}/.. ABSOLUTE)
  add_library(${prefix}support STATIC ${QUADREL_FUZZ_DIR}/fuzz_support.cpp)
  target_include_directories(${prefix}support PUBLIC ${QUADREL_FUZZ_DIR})
  target_compile_definitions(${prefix}support PUBLIC QUADREL_SOURCE_DIR="${root}")
  target_link_libraries(${prefix}support PUBLIC quadrel_headless quadrel_game_files)
  foreach(t ${QUADREL_FUZZ_TARGETS})
    add_executable(${prefix}${t} ${QUADREL_FUZZ_DIR}/${t}.cpp)
    target_include_directories(${prefix}${t} PRIVATE ${QUADREL_FUZZ_DIR})
    if(DEFINED QUADREL_FUZZ_LIBS_${t})
      target_link_libraries(${prefix}${t} PRIVATE ${QUADREL_FUZZ_LIBS_${t}} ${engine})
    else()
      target_link_libraries(${prefix}${t} PRIVATE ${prefix}support ${engine})
    endif()
  endforeach()
endfunction()
