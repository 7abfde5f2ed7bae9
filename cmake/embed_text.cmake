# Writes a header holding one text file as a constant.
# cmake -DIN=file -DOUT=header -DNAME=identifier -DNAMESPACE=ns -P embed_text.cmake
file(READ "${IN}" text)
file(WRITE "${OUT}" "#pragma once\n#include <string_view>\n// Generated from ${IN}; edit that file.\nnamespace ${NAMESPACE} {\ninline constexpr std::string_view ${NAME} = R\"__EMBED__(${text})__EMBED__\";\n}\n")
