# tolva_embed_text(<target> <source> <name>)
# Builds the text of <source> (a file of the target's folder, Python the engine runs) into the
# target as the constant <name>, declared in the generated header "<folder>/<source>.h": the text
# is part of the program, so the runnable tree holds no file of it that a player could change.
# Run as a script (cmake -DSOURCE=... -DOUTPUT=... -DNAME=... -P), writes that header.
set(TOLVA_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(TOLVA_EMBED_TEXT_DELIMITER "embedded")

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${SOURCE} text)
  string(FIND "${text}" ")${TOLVA_EMBED_TEXT_DELIMITER}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${SOURCE} holds the text that would end its C++ literal.")
  endif()
  get_filename_component(file_name ${SOURCE} NAME)
  file(WRITE ${OUTPUT}.part
    "// Made by the build from ${file_name}; change that file, not this one.\n"
    "#pragma once\n\n"
    "namespace tolva {\n\n"
    "inline constexpr const char ${NAME}[] = R\"${TOLVA_EMBED_TEXT_DELIMITER}(${text})${TOLVA_EMBED_TEXT_DELIMITER}\";\n\n"
    "} // namespace tolva\n")
  file(COPY_FILE ${OUTPUT}.part ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.part)
  return()
endif()

function(tolva_embed_text target source name)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_BINARY_DIR}/embedded/${folder}/${source}.h)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUTPUT=${output} -DNAME=${name}
      -P ${TOLVA_EMBED_TEXT_SCRIPT}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${TOLVA_EMBED_TEXT_SCRIPT}
    COMMENT "Building ${folder}/${source} into the program"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/embedded)
endfunction()
