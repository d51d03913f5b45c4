# Loadable parts: shared objects built here, stripped, packed and carried inside a program in its
# `keld_parts` section (see platform/os/loadable_part.h for how they are opened and what may cross).
#
#   keld_loadable_part(<shared library target> <name>)     builds the target as the part <name>
#   keld_embed_loadable_parts(<program target> <name>...)  carries these parts (declared in the
#                                                          same CMakeLists.txt)

add_executable(keld_pack_loadable_part ${CMAKE_SOURCE_DIR}/cmake/pack_loadable_part.cpp)
target_include_directories(keld_pack_loadable_part PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(keld_pack_loadable_part PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
target_link_libraries(keld_pack_loadable_part PRIVATE ${LIBDEFLATE_STATIC_LIBRARY} ZLIB::ZLIB)

function(keld_loadable_part target name)
  # Its own C++ runtime, hidden: the part needs neither libstdc++.so.6 on the machine nor anything
  # the program exports. -z defs: a call into the program that bypasses the part's table of
  # services fails here, not on a user's machine.
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${name}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL
    -Wl,-z,defs -Wl,--gc-sections -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/loadable_part.map)
  set(record ${CMAKE_BINARY_DIR}/parts/${name}.part)
  add_custom_command(OUTPUT ${record}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/parts
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${record}.so $<TARGET_FILE:${target}>
    COMMAND keld_pack_loadable_part ${name} ${record}.so ${record}
    DEPENDS ${target} keld_pack_loadable_part
    COMMENT "Packing the loadable part ${name}" VERBATIM)
  # The record goes into the section through the assembler, byte for byte; SHF_GNU_RETAIN ("R")
  # keeps it through --gc-sections although no code names it.
  set(source ${CMAKE_BINARY_DIR}/parts/${name}_part.c)
  file(WRITE ${source}.in "/* The loadable part ${name}, packed (generated). */\n__asm__(\".section keld_parts,\\\"aR\\\",@progbits\\n.balign 8\\n.incbin \\\"${record}\\\"\\n.balign 8\\n.previous\\n\");\n")
  configure_file(${source}.in ${source} COPYONLY)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${record})
  set_property(GLOBAL PROPERTY KELD_LOADABLE_PART_${name} ${source} ${record})
endfunction()

function(keld_embed_loadable_parts program)
  foreach(name ${ARGN})
    get_property(files GLOBAL PROPERTY KELD_LOADABLE_PART_${name})
    if(NOT files)
      message(FATAL_ERROR "no loadable part ${name} is declared")
    endif()
    target_sources(${program} PRIVATE ${files})
  endforeach()
endfunction()
