# The build's helpers, included by the top-level CMakeLists.txt and so seen by
# every folder: the Linux and Windows builds, the tests, the fuzzers, packaging.

find_program(GZIP gzip)

# sumpleks_gzip(INPUT OUTPUT_NAME): OUTPUT_NAME (in the calling folder's build
# folder), the file INPUT compressed as Debian keeps manual pages and changelogs
# (-9n: the same bytes on every build), made with the build. Without gzip the
# output variable is the input itself.
function(sumpleks_gzip input output_var)
  get_filename_component(name ${input} NAME)
  if(GZIP)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${output} COMMAND ${GZIP} -9nc ${input} > ${output} DEPENDS ${input})
    add_custom_target(gzip-${name} ALL DEPENDS ${output})
    set(${output_var} ${output} PARENT_SCOPE)
  else()
    set(${output_var} ${input} PARENT_SCOPE)
  endif()
endfunction()

# Installs the manual page PAGE (a path from the calling CMakeLists.txt's folder)
# in section 1, compressed, as Debian and most distributions keep them. With
# LANG (ru), it is that language's page, installed where man looks under such a
# locale (man/ru/man1) by the name RENAME.
function(sumpleks_install_manpage page)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LANG;RENAME" "")
  sumpleks_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${page} file)
  if(arg_LANG)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/${arg_LANG}/man1 RENAME ${arg_RENAME}.gz)
  else()
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

# The window's form file as a C++ table (form_table.cmake), made at build time
# into the calling folder's build folder, for the window that does not load the
# form itself and for the test that checks the table against the Qt window.
function(sumpleks_form_table out_var)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/Unit1_form.h)
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${CMAKE_COMMAND} -DUI=${PROJECT_SOURCE_DIR}/ui/Unit1.ui -DOUT=${table}
            -P ${PROJECT_SOURCE_DIR}/ui/form_table.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/ui/Unit1.ui ${PROJECT_SOURCE_DIR}/ui/form_table.cmake
    COMMENT "Form table from Unit1.ui")
  set(${out_var} ${table} PARENT_SCOPE)
endfunction()

# sumpleks_add_test(NAME SOURCES... LIBRARIES... [ENVIRONMENT VAR=VALUE...] [TIMEOUT SECONDS])
# One test program NAME_test from SOURCES, linked with LIBRARIES, with the
# shared test support (tests/support) on its include path, run as test NAME
# (under Wine in the Windows build, through CMAKE_CROSSCOMPILING_EMULATOR).
function(sumpleks_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT")
  add_executable(${name}_test ${arg_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${arg_LIBRARIES})
  target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(Qt6::Test IN_LIST arg_LIBRARIES)
    set_target_properties(${name}_test PROPERTIES AUTOMOC ON)
  endif()
  add_test(NAME ${name} COMMAND ${name}_test)
  if(arg_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()

# sumpleks_add_fuzzer(NAME LIBRARY): the libFuzzer target NAME from NAME.cpp in
# the calling folder, exercising LIBRARY, with the shared test support.
function(sumpleks_add_fuzzer name library)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${library})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
