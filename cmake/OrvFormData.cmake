# Form data carried inside the program.
#
#   orv_form_data(TARGET form.dfm...)
#     Each text form ("object Name: TClass ... end", UTF-8) next to its unit
#     becomes a generated source of TARGET defining
#       std::string_view <Stem>FormText();
#     with the file's bytes, so a form reads its design at run time and the
#     design stays a file that can be read and changed as data.

set(ORV_FORM_DATA_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OrvFormDataEmbed.cmake)

function(orv_form_data target)
  foreach(form IN LISTS ARGN)
    get_filename_component(stem ${form} NAME_WE)
    set(input ${CMAKE_CURRENT_SOURCE_DIR}/${form})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/formdata/${stem}FormText.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSTEM=${stem} -P ${ORV_FORM_DATA_SCRIPT}
      DEPENDS ${input} ${ORV_FORM_DATA_SCRIPT}
      COMMENT "Form data ${form}"
      VERBATIM)
    target_sources(${target} PRIVATE ${output})
  endforeach()
endfunction()
