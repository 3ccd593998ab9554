# Turns the window's form file (Unit1.ui) into a C++ table for front ends that
# do not load the form themselves (the Win32 window): the window's caption and
# outer frame, its font, and every component's kind, place, size, text, font
# and tab order, all in design pixels.
#
#   cmake -DUI=Unit1.ui -DOUT=Unit1_form.h -P form_table.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${UI}" ui)
# CMake strings are lists at semicolons; keep the stylesheet's in a safe form
# (after resolving the entity that holds one).
string(REPLACE "&quot;" "\"" ui "${ui}")
string(REPLACE ";" "@SEMICOLON@" ui "${ui}")

function(fail what)
  message(FATAL_ERROR "${UI}: ${what}")
endfunction()

# The text of an XML string with its entities resolved, as a C++ wide literal.
function(wide_literal text out)
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "L\"${text}\"" PARENT_SCOPE)
endfunction()

# x, y, width, height of <property name="NAME" ...><rect> in body, as "x, y, w, h".
function(rect_property body name out)
  set(s "[ \t\r\n]*")
  if(NOT body MATCHES "<property name=\"${name}\"[^>]*>${s}<rect>${s}<x>(-?[0-9]+)</x>${s}<y>(-?[0-9]+)</y>${s}<width>([0-9]+)</width>${s}<height>([0-9]+)</height>")
    fail("no ${name} in ${body}")
  endif()
  set(${out} "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

# The <string> of <property name="NAME">, or empty.
function(string_property body name out)
  if(body MATCHES "<property name=\"${name}\"[^>]*>[ \t\r\n]*<string[^>]*>([^<]*)</string>")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The window: everything before its first component.
string(FIND "${ui}" "<widget class=\"QWidget\" name=\"TForm1\">" top)
if(top LESS 0)
  fail("no TForm1 widget")
endif()
string(SUBSTRING "${ui}" ${top} -1 rest)
string(LENGTH "<widget class=\"QWidget\" name=\"TForm1\">" skip)
string(SUBSTRING "${rest}" ${skip} -1 rest)
string(FIND "${rest}" "<widget " first)
string(SUBSTRING "${rest}" 0 ${first} form)
string(SUBSTRING "${rest}" ${first} -1 rest)

rect_property("${form}" outerGeometry outer)
string_property("${form}" windowTitle caption)
wide_literal("${caption}" caption)
string_property("${form}" styleSheet style)

# Fonts from the stylesheet: the rule for the window and everything in it, and
# rules for single components by name.
function(font_of rule out)
  if(NOT rule MATCHES "font-family: *\"([^\"]+)\"")
    fail("no font-family in ${rule}")
  endif()
  set(family "${CMAKE_MATCH_1}")
  if(NOT rule MATCHES "font-size: *([0-9]+)px")
    fail("no font-size in pixels in ${rule}")
  endif()
  set(size "${CMAKE_MATCH_1}")
  set(black false)
  if(rule MATCHES "color: *black")
    set(black true)
  endif()
  set(${out} "L\"${family}\", ${size}, ${black}" PARENT_SCOPE)
endfunction()
if(NOT style MATCHES "TForm1, TForm1 \\* *{([^}]*)}")
  fail("no font rule for TForm1 in the stylesheet")
endif()
font_of("${CMAKE_MATCH_1}" window_font)
set(window_font "{${window_font}, false}")

# Tab order.
string(REGEX MATCHALL "<tabstop>[A-Za-z0-9_]+</tabstop>" tabstops "${ui}")
set(order "")
foreach(t IN LISTS tabstops)
  string(REGEX REPLACE "</?tabstop>" "" t "${t}")
  list(APPEND order "${t}")
endforeach()

# The components, in the order the form declares them.
set(items "")
while(rest MATCHES "^<widget class=\"([A-Za-z]+)\" name=\"([A-Za-z0-9_]+)\">")
  set(class "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  string(FIND "${rest}" "</widget>" end)
  string(SUBSTRING "${rest}" 0 ${end} body)
  math(EXPR after "${end} + 9")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(STRIP "${rest}" rest)

  if(class STREQUAL "TMemo")
    set(kind Memo)
  elseif(class STREQUAL "QLabel")
    set(kind Label)
  elseif(class STREQUAL "QPushButton")
    set(kind Button)
  else()
    fail("component ${name} of unknown class ${class}")
  endif()
  rect_property("${body}" geometry rect)
  string_property("${body}" text text)
  wide_literal("${text}" text)
  set(font "${window_font}")
  set(own false)
  if(style MATCHES "#${name} *{([^}]*)}")
    font_of("${CMAKE_MATCH_1}" font)
    # The character set, which a stylesheet cannot say, is a property of the component.
    string_property("${body}" charset charset)
    set(russian false)
    if(charset STREQUAL "russian")
      set(russian true)
    endif()
    set(font "{${font}, ${russian}}")
    set(own true)
  endif()
  list(FIND order "${name}" tab)
  string(APPEND items "    {L\"${name}\", Kind::${kind}, {${rect}}, ${text}, ${font}, ${own}, ${tab}},\n")
endwhile()
if(items STREQUAL "")
  fail("no components")
endif()

set(header "// Made from ${UI} by form_table.cmake at build time: change the form, not this.
#pragma once

namespace form {

enum class Kind { Memo, Label, Button };

struct Rect {
    int left, top, width, height;
};

struct Font {
    const wchar_t* family;
    int height;  // character height in pixels
    bool black;    // black text rather than the system's window text colour
    bool russian;  // the Russian character set rather than the default one
};

struct Item {
    const wchar_t* name;
    Kind kind;
    Rect rect;  // in the window's client area
    const wchar_t* text;
    Font font;
    bool ownFont;  // a font of its own rather than the window's
    int tabOrder;  // -1: not a tab stop
};

inline constexpr const wchar_t* kCaption = ${caption};
inline constexpr Rect kOuter = {${outer}};  // on the screen, with borders and title bar
inline constexpr Font kFont = ${window_font};
inline constexpr Item kItems[] = {
${items}};

}  // namespace form
")
string(REPLACE "@SEMICOLON@" ";" header "${header}")
file(WRITE "${OUT}.tmp" "${header}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
