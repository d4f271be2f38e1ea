# Assembles one library routine: cmake -DVELOX=... -DSOURCE=x.asm -DOUTPUT=x.bin -P this file.
# velox reads an argument beginning with "/" as an option, so it runs in the output's folder on
# a copy of the source, with plain names. Its console output is shown only when it fails.
get_filename_component(folder ${OUTPUT} DIRECTORY)
get_filename_component(source_name ${SOURCE} NAME)
get_filename_component(output_name ${OUTPUT} NAME)
file(COPY ${SOURCE} DESTINATION ${folder})
execute_process(COMMAND ${VELOX} ${source_name} ${output_name}
                WORKING_DIRECTORY ${folder}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE log
                ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "velox failed on ${SOURCE} (exit status ${status}):${log}")
endif()
