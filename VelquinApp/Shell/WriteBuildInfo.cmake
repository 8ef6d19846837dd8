# Writes the build-facts header at every build; configure_file leaves the file untouched when its
# content is the same, so only a new commit or a change of the dirty flag rebuilds what includes it.
# Inputs: SOURCE_DIR, BUILD_OUTPUT_DIR, INPUT, OUTPUT, PROJECT_VERSION, DEVELOPMENT (ON/OFF).
set(VELQUIN_GIT_REVISION "")
set(VELQUIN_GIT_DIRTY false)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE VELQUIN_GIT_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${GIT_EXECUTABLE}" status --porcelain --untracked-files=no
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE status ERROR_QUIET)
  if(status)
    set(VELQUIN_GIT_DIRTY true)
  endif()
endif()
if(DEVELOPMENT)
  set(VELQUIN_SOURCE_PATH "${SOURCE_DIR}")
  set(VELQUIN_BUILD_OUTPUT_PATH "${BUILD_OUTPUT_DIR}")
else()
  set(VELQUIN_SOURCE_PATH "")
  set(VELQUIN_BUILD_OUTPUT_PATH "")
endif()
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
