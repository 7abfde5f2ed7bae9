# Turns a text file into a header holding it as one constant: cmake -DIN=... -DOUT=... -DNAME=... -P embed_text.cmake
file(READ "${IN}" text)
file(WRITE "${OUT}" "#pragma once\n#include <string_view>\n// Generated from ${IN}; edit that file.\nnamespace pictavo {\ninline constexpr std::string_view ${NAME} = R\"__EMBED__(${text})__EMBED__\";\n}\n")
