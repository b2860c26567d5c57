# Sources are found by folder, so adding a file needs no edit here.
function(calvera_glob out)
  set(result)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${pattern}")
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Translation tables, fonts and the logo, compiled into the application as resources under :/assets.
function(calvera_add_assets target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
    "${CMAKE_SOURCE_DIR}/assets/l10n/*.json" "${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf"
    "${CMAKE_SOURCE_DIR}/assets/*.png")
  qt_add_resources(${target} calvera_assets PREFIX "/" BASE "${CMAKE_SOURCE_DIR}" FILES ${files})
endfunction()

# Runs moc again whenever the globbed file list changes (a new header with Q_OBJECT would otherwise
# be missed by an incremental build).
function(calvera_autogen_on_new_files target files)
  set(list_file "${CMAKE_BINARY_DIR}/${target}_sources.txt")
  string(REPLACE ";" "\n" content "${files}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()
