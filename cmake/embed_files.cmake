# Writes a C++ source that holds files as byte arrays, for a table that the program serves from
# memory. Run as a script:
#
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<include> -DFUNCTION=<qualified name>
#         -DFILES=<served path>=<file>|... -P embed_files.cmake
#
# FUNCTION names a function returning std::span<const EmbeddedFile> (declared in HEADER).
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(entries "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(pair IN LISTS FILES)
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} served)
  math(EXPR start "${split} + 1")
  string(SUBSTRING "${pair}" ${start} -1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the compiler's diagnostics readable.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "alignas(8) const unsigned char file${index}[${size} + 1] = {\n${bytes}0};\n\n")
  string(APPEND entries
    "    {\"${served}\", {reinterpret_cast<const char*>(file${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Made by cmake/embed_files.cmake from the files it names; not edited by hand.
#include \"${HEADER}\"

namespace {

${arrays}}  // namespace

std::span<const tovra::web::EmbeddedFile> ${FUNCTION}() {
  static const tovra::web::EmbeddedFile files[] = {
${entries}  };
  return files;
}
")

file(WRITE "${OUTPUT}" "${text}")
