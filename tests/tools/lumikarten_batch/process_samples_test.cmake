# The many-samples script on two small samples and one broken one, two at a
# time: each good sample gets its growth result (maps listed in the manifest),
# its evaluation and, with pictures, its histogram; the broken one is named
# and makes the script fail without stopping the others.
# Called with -DSCRIPT=... -DSIM=... -DBATCH=... -DWORK=... -DPICTURES=ON|OFF
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/samples/broken")
foreach(sample a b)
    execute_process(COMMAND ${SIM} --out ${WORK}/samples/${sample} --size 16 --frames 5 --seed 4
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lumikarten-sim failed for sample ${sample}")
    endif()
endforeach()
file(WRITE ${WORK}/samples/broken/broken.lkd "no configuration")

if(PICTURES)
    set(pictures 1)
else()
    set(pictures 0)
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LUMIKARTEN_BATCH=${BATCH} PICTURES=${pictures}
            bash ${SCRIPT} ${WORK}/samples ${WORK}/results 2
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "\n  broken\n?$")
    message(FATAL_ERROR "the broken sample must be named and fail the run (${status}):\n${out}\n${err}")
endif()
file(READ ${WORK}/results/broken/log.txt log)
if(NOT log MATCHES "lumikarten-batch: ")
    message(FATAL_ERROR "the broken sample's log holds no message: ${log}")
endif()

foreach(sample a b)
    set(result ${WORK}/results/${sample})
    file(READ ${result}/growth/manifest.json manifest)
    string(JSON first_files GET "${manifest}" maps 0 files)
    string(JSON first_file GET "${manifest}" maps 0 file)
    if(NOT EXISTS ${result}/growth/${first_file} OR NOT first_files MATCHES "\\.tif\"")
        message(FATAL_ERROR "sample ${sample}: growth maps missing: ${first_files}")
    endif()
    file(READ ${result}/evaluation.json evaluation)
    string(JSON count GET "${evaluation}" statistics valueCount)
    if(NOT count GREATER 0)
        message(FATAL_ERROR "sample ${sample}: no evaluation: ${evaluation}")
    endif()
    if(PICTURES AND NOT EXISTS ${result}/histogram.png)
        message(FATAL_ERROR "sample ${sample}: no histogram picture")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
