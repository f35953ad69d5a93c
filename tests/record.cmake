# tests: record
# demo_record's files read back with FFmpeg's own tools, against cube_frame
# and the sound layer's output; and every way it can fail.
preload_shim(hide_encoder record/hide_encoder.cpp)

foreach(kind mp4 webm mkv lossless)
  add_test(NAME record_format_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/formats.sh ${kind})
endforeach()
add_test(NAME record_errors COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/errors.sh)
add_test(NAME record_progress COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/record/progress.sh)
set_tests_properties(record_format_mp4 record_format_webm record_format_mkv record_format_lossless
  record_errors record_progress PROPERTIES
  ENVIRONMENT "${KELVRA_E2E_ENV}" TIMEOUT 600 SKIP_RETURN_CODE 77)
