# Makes a text file as Windows' own editors read it best: UTF-8 with a
# byte-order mark, and CR LF line ends.
#   cmake -DIN=file -DOUT=file -P text_file.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUT} "${bom}${text}")
