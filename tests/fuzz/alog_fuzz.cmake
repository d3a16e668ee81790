# Roast-log fuzz targets (included from CMakeLists.txt here, clang only):
#   build-fuzz/tests/fuzz/alog_text_fuzz -close_fd_mask=2 <scratch corpus> \
#     tests/fixtures/alog -max_total_time=120
#   build-fuzz/tests/fuzz/alog_zip_fuzz -close_fd_mask=2 <scratch corpus> \
#     tests/fixtures/alog -max_total_time=120
# -close_fd_mask=2 silences the parser's "[alog]" lines; crash reports still show.
file(GLOB alog_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/alog/*.cpp)
foreach(target alog_text_fuzz alog_zip_fuzz)
  add_executable(${target} ${target}.cpp ${alog_sources}
    ${PROJECT_SOURCE_DIR}/src/core/app_error.cpp
    ${PROJECT_SOURCE_DIR}/src/ipc/json_writer.cpp
    ${PROJECT_SOURCE_DIR}/src/core/text_format.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${sanitize} -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE ${sanitize})
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json Threads::Threads ZLIB::ZLIB
    PkgConfig::LIBARCHIVE)
endforeach()
