# The open-source notices of the whole program, served to the page as
# /THIRD-PARTY-NOTICES.txt. Which native libraries the program links is
# known only once it is linked, and the program embeds the page: so a probe,
# linked exactly like the program but without the notices, is read for its
# libraries; the notices are then compiled into the program itself.
add_executable(velumix-probe src/main.cpp)
target_link_libraries(velumix-probe PRIVATE vx_lib)
set_target_properties(velumix-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/probe)

set(VX_NOTICES ${CMAKE_BINARY_DIR}/generated/THIRD-PARTY-NOTICES.txt)
add_custom_command(
  OUTPUT ${VX_NOTICES}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/program-notices.sh ${VX_NOTICES} ${VELUMIX_PAGE_DIR}/THIRD-PARTY-NOTICES.txt
          $<TARGET_FILE:velumix-probe> $<TARGET_FILE:velumix-webext>
  DEPENDS velumix-probe velumix-webext ${CMAKE_SOURCE_DIR}/scripts/program-notices.sh
  COMMENT "Writing the third-party notices")

set(VX_NOTICES_ASM ${CMAKE_BINARY_DIR}/generated/program_notices.S)
file(WRITE ${VX_NOTICES_ASM}.in
  "    .section .rodata\n    .global vx_notices_begin\n    .global vx_notices_end\n"
  "vx_notices_begin:\n    .incbin \"${VX_NOTICES}\"\nvx_notices_end:\n"
  "    .section .note.GNU-stack,\"\",@progbits\n")
configure_file(${VX_NOTICES_ASM}.in ${VX_NOTICES_ASM} COPYONLY)
set_source_files_properties(${VX_NOTICES_ASM} PROPERTIES OBJECT_DEPENDS ${VX_NOTICES})
target_sources(velumix PRIVATE ${VX_NOTICES_ASM})
