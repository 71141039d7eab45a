# SPDX-License-Identifier: BSD-2-Clause
# The DOS build's programs: each ELF file the link made is copied out as a .COM image with an
# 8.3 name, beside it <NAME.COM>.figures with its file size and the memory it needs
# (cmake/dos-segment-check.cmake).
#
# dos_com_image(<target> <NAME.COM>)
function(dos_com_image target image)
  set(output ${CMAKE_BINARY_DIR}/${image})
  add_custom_command(OUTPUT ${output} ${output}.figures
    COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .data $<TARGET_FILE:${target}>
            ${output}
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM} -DIMAGE=${output}
            -DFIGURES=${output}.figures -P ${PROJECT_SOURCE_DIR}/cmake/dos-segment-check.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/dos-segment-check.cmake
    COMMENT "DOS image ${image}"
    VERBATIM)
  add_custom_target(${target}_com ALL DEPENDS ${output})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/support/host/dos/com_image.ld)
endfunction()

dos_com_image(vornak VORNAK.COM)
dos_com_image(quiben QUIBEN.COM)

# The harness that the DOSBox tests (tests/dos) run each program under; not shipped.
add_executable(dosrun ${PROJECT_SOURCE_DIR}/tests/dos/harness/dosrun.cpp)
target_link_libraries(dosrun PRIVATE support)
dos_com_image(dosrun DOSRUN.COM)
