# Run by CPack in its staging folder, after CPACK_STRIP_FILES has stripped the binaries: drops the
# compiler's .comment and the .note sections too, as Debian's dh_strip does, and gives every folder
# rwxr-xr-x (the install made them under the builder's umask), so that every builder's package is
# the same. A developer's build, whose web views open the web inspector, is refused: no user's copy may.
if(CPACK_PICTAVO_WEB_INSPECTOR)
  message(FATAL_ERROR "no package from a build with NORVA_WEB_INSPECTOR=ON")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${files})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # ELF
    execute_process(COMMAND ${CPACK_PICTAVO_STRIP} --remove-section=.comment --remove-section=.note ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder ${folders})
  if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder})
    file(CHMOD ${folder} DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
endforeach()
