# Run by CPack after it has installed the package's files into its staging
# folder: gives every file and folder the commit's time (SOURCE_DATE_EPOCH),
# so that two builds of one commit make the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the package's times would be the build's")
endif()
execute_process(
    COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
