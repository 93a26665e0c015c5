# staffwright_add_resources(<target> <NAME> <file> [<NAME> <file> ...])
#
# Compiles resource files into <target>, each registered under its NAME while the program
# starts (FindResource in platform/resources.h). A "*.layout" file becomes the binary
# component stream; any other file is embedded as it is. Relative paths are taken from the
# calling CMakeLists.txt's folder. Call it once per target, after the target exists; it
# links with the keyword form (PRIVATE/INTERFACE) of target_link_libraries.
#
# The registration runs from a static object that nothing references, so it must not sit in
# an archive, where the linker would drop it: the generated source is built as an OBJECT
# library whose objects go straight into the program. For an executable or shared library
# it is linked in directly; a static library hands the objects on to each program that
# links it.
function(staffwright_add_resources target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "staffwright_add_resources: no target ${target}")
  endif()
  if(TARGET ${target}_resources)
    message(FATAL_ERROR "staffwright_add_resources: resources of ${target} given twice")
  endif()
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "staffwright_add_resources(${target}): expected NAME file pairs")
  endif()

  set(arguments)
  set(inputs)
  while(pairs)
    list(POP_FRONT pairs name file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND arguments "${name}" "${file}")
    list(APPEND inputs "${file}")
  endwhile()

  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND layoutc "${output}" ${arguments}
    DEPENDS layoutc ${inputs}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)

  add_library(${target}_resources OBJECT "${output}")
  target_link_libraries(${target}_resources PRIVATE platform_core)

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${target}_resources>)
    target_link_libraries(${target} INTERFACE platform_core)
  else()
    target_link_libraries(${target} PRIVATE ${target}_resources platform_core)
  endif()
endfunction()
