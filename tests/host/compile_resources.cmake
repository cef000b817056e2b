# Compiles the Windows resource script with windres, decompiles the result and checks what the
# executable will carry: the six-image icon group 32512, the manifest and the version block.
# Arguments: -DWINDRES=<windres> -DSOURCE=<resource.rc> -DOUTPUT=<resource.res>
get_filename_component(source_dir ${SOURCE} DIRECTORY)
execute_process(
  COMMAND ${WINDRES} --preprocessor=cpp -i ${SOURCE} -O res -o ${OUTPUT}
  WORKING_DIRECTORY ${source_dir}
  RESULT_VARIABLE compiled ERROR_VARIABLE errors)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "windres failed: ${errors}")
endif()
execute_process(
  COMMAND ${WINDRES} -J res -i ${OUTPUT} -O rc -o ${OUTPUT}.rc
  RESULT_VARIABLE decompiled ERROR_VARIABLE errors)
if(NOT decompiled EQUAL 0)
  message(FATAL_ERROR "windres could not read back ${OUTPUT}: ${errors}")
endif()
file(READ ${OUTPUT}.rc rc)

function(expect_count pattern count)
  string(REGEX MATCHALL "${pattern}" found "${rc}")
  list(LENGTH found n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "expected ${count} x '${pattern}', found ${n}")
  endif()
endfunction()

expect_count("RT_ICON \\*/" 6)
expect_count("\n32512 14 /\\* RT_GROUP_ICON \\*/" 1)
expect_count("0x474e5089L" 6)  # every icon image is a PNG (\x89PNG)
expect_count("\n1 24 /\\* RT_MANIFEST \\*/" 1)
expect_count("FILEVERSION 1, 0, 1, 0" 1)
expect_count("PRODUCTVERSION 1, 0, 1, 0" 1)
expect_count("BLOCK \"000004b0\"" 1)
expect_count("VALUE \"CompanyName\", \"Morvenline\"" 1)
expect_count("VALUE \"FileDescription\", \"Morvenline\"" 1)
expect_count("VALUE \"FileVersion\", \"1.0.1\"" 1)
expect_count("VALUE \"ProductName\", \"Morvenline\"" 1)
expect_count("VALUE \"ProductVersion\", \"1.0.1\"" 1)
expect_count("VALUE \"Translation\", 0x0, 1200" 1)

# The manifest itself: the Common Controls 6 dependency.
file(READ ${source_dir}/app.manifest manifest)
if(NOT manifest MATCHES "Microsoft\\.Windows\\.Common-Controls\"[^>]*version=\"6\\.0\\.0\\.0\"")
  message(FATAL_ERROR "app.manifest does not name Common Controls 6.0.0.0")
endif()
message(STATUS "resource script compiles: icon group 32512 (6 PNG images), manifest, version 1.0.1.0")
