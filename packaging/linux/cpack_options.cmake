# Read by CPack as it starts: the package's files and archives are dated by the commit (or by
# SOURCE_DATE_EPOCH when it is set), which CPack takes from SOURCE_DATE_EPOCH, so that two builds of
# one commit give the same .deb.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND ${CPACK_PICTAVO_SOURCE_DATE_EPOCH} OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
