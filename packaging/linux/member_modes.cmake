# Run by CPack once the .deb is written: sets its members' modes to 0644 (packaging/linux/CMakeLists.txt).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/member_modes.py ${package}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
