# Libraries and shared sources tallyhost links. Each command's owner appends what its command
# needs. The launcher links none of the plug-ins' code: it reaches their windows through the
# header-only frame/window_driver.h and answers their dialogs with its own objects.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_sources(tallyhost PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/script_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/scripted_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../frame/script_driver.cpp
)
target_link_libraries(tallyhost PRIVATE tally_automation tally_database tally_hostkit tally_sheet
                                        Qt6::Widgets ${CMAKE_DL_LIBS})
# template check (monthly scan; the summary scan registers itself through host/template_check.h)
target_link_libraries(tallyhost PRIVATE tally_monthly tally_template tally_messages_monthly)
# sample: the sample application folder (templates from the source tree unless installed)
target_link_libraries(tallyhost PRIVATE tally_samples)
target_compile_definitions(tallyhost PRIVATE TALLY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
foreach(plugin Tallymonth Tallysum)
  if(TARGET ${plugin})
    add_dependencies(tallyhost ${plugin})  # `sample` copies them from the build's lib folder
  endif()
endforeach()
# template check --summary: the summary scan registers itself (summary/template_check.cpp)
target_sources(tallyhost PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../summary/template_check.cpp)
target_link_libraries(tallyhost PRIVATE tally_summary_scan tally_messages_summary)
