# The fuzz targets: each fuzz/<name>.cpp, with its seed corpus in
# fuzz/corpus/<name>. Shared by fuzz/CMakeLists.txt (the libFuzzer build) and
# tests/fuzz_corpus (the replay of every corpus in the test suite).
set(QUADREL_FUZZ_TARGETS questions phrases pictures hall_of_fame setup_form font key_script)
