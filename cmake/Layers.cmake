# Layers: every library of the engine and its support sees the headers of its own folder and
# of the layers beneath it, and nothing else. strata_layer gives a library a view of the
# source tree made of links to just those folders, as its only include directory, and links
# the layers beneath it; an include of a higher layer's header then fails to compile.
# What sits on top (the schema, tools, framework, windows, tests, benchmarks) includes from
# the project's root.
#
#   strata_layer(TARGET FOLDER [BENEATH LOWER_TARGET ...])
function(strata_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "BENEATH")
  set(visible ${folder})
  foreach(lower IN LISTS LAYER_BENEATH)
    get_target_property(lowerVisible ${lower} STRATA_VISIBLE_FOLDERS)
    list(APPEND visible ${lowerVisible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_target_properties(${target} PROPERTIES STRATA_VISIBLE_FOLDERS "${visible}")

  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${view})
  foreach(shown IN LISTS visible)
    # A folder inside another visible folder is already seen through that folder's link.
    set(covered FALSE)
    foreach(other IN LISTS visible)
      string(FIND "${shown}/" "${other}/" at)
      if(at EQUAL 0 AND NOT shown STREQUAL other)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      get_filename_component(parent ${view}/${shown} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${shown} ${view}/${shown} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
  if(LAYER_BENEATH)
    target_link_libraries(${target} PUBLIC ${LAYER_BENEATH})
  endif()
endfunction()
