# Turns the machines' character generators (glyphs/*.txt, the dot pictures as
# the notes on the family transcribe them) into the C++ header the screen reads
# them from at compile time, where screen.cpp's parser checks every row.
#
#   cmake -DOUT=glyphs.h -DARTS="kRk86Art=glyphs/rk86.txt|..." -P glyph_table.cmake
cmake_minimum_required(VERSION 3.25)

set(text "// Made at build time by glyph_table.cmake from glyphs/*.txt: do not edit.\n")
string(APPEND text "#pragma once\n\nnamespace sumpleks::detail {\n")
string(REPLACE "|" ";" ARTS "${ARTS}")
foreach(pair IN LISTS ARTS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${file}" art)
  # Lines of "# " are the transcription's notes, not dots (a row of dots never
  # has a space second).
  string(REGEX REPLACE "(^|\n)# [^\n]*" "\\1" art "${art}")
  if(art MATCHES "\\)glyphs\"")
    message(FATAL_ERROR "${file}: holds the raw string's end")
  endif()
  string(APPEND text "\ninline constexpr const char ${name}[] = R\"glyphs(${art})glyphs\";\n")
endforeach()
string(APPEND text "\n}  // namespace sumpleks::detail\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
