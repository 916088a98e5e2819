# Run after a library named by the build's identity is linked: removes from FOLDER the files that
# start with PREFIX (the same library as other builds named it) except KEEP, so that a tree built
# again and again holds one copy.
file(GLOB others ${FOLDER}/${PREFIX}*)
foreach(other IN LISTS others)
  get_filename_component(name ${other} NAME)
  if(NOT name STREQUAL KEEP)
    file(REMOVE ${other})
  endif()
endforeach()
