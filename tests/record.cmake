# tests: record
# demo_record's files read back with FFmpeg's own tools, against cube_frame
# and the sound layer's output; and every way it can fail.
add_library(hide_encoder MODULE record/hide_encoder.cpp)
target_link_libraries(hide_encoder PRIVATE dl)
set_target_properties(hide_encoder PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(KELVRA_SANITIZE)
  # Preloaded into sanitized programs; it need not be sanitized itself.
  target_compile_options(hide_encoder PRIVATE -fno-sanitize=all)
  target_link_options(hide_encoder PRIVATE -fno-sanitize=all)
endif()

foreach(kind mp4 webm mkv lossless)
  add_test(NAME record_format_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/formats.sh ${kind})
endforeach()
add_test(NAME record_errors COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/errors.sh)
add_test(NAME record_progress COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/progress.sh)
set_tests_properties(record_format_mp4 record_format_webm record_format_mkv record_format_lossless
  record_errors record_progress PROPERTIES
  ENVIRONMENT "${KELVRA_E2E_ENV}" TIMEOUT 600 SKIP_RETURN_CODE 77)
