# Each layer is one static library made of every source under its folder, so a new class needs
# no build edit. CONFIGURE_DEPENDS makes a rebuild notice added or removed files.
function(lumora_layer target dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h)
  if(NOT sources)
    # A layer with no classes yet still links.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "")
    endif()
    set(sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# Qt and the standard library, precompiled once per target that asks.
function(lumora_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QString> <QVariant> <QByteArray> <QList> <QMap> <QHash>
    <memory> <functional> <vector> <string> <optional> <mutex>)
endfunction()

# The table of a layer's accessibility overlays by name, from the headers of its Accessibility
# folder (scripts/generate-safe-category-table.cmake): an overlay added there needs no list edit.
function(lumora_safe_category_table target dir function)
  file(GLOB_RECURSE overlays CONFIGURE_DEPENDS ${dir}/Accessibility/*.h)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${table}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${table} -DSCAN=${dir}/Accessibility -DROOT=${dir} -DFUNCTION=${function}
      -P ${PROJECT_SOURCE_DIR}/scripts/generate-safe-category-table.cmake
    DEPENDS ${overlays} ${PROJECT_SOURCE_DIR}/scripts/generate-safe-category-table.cmake
    COMMENT "Generating ${function}" VERBATIM)
  target_sources(${target} PRIVATE ${table})
endfunction()
