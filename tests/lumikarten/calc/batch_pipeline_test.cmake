# The command-line tools end to end on a small sample: lumikarten-sim writes a
# measurement, lumikarten-batch computes shine-down, two growth evaluations, a
# plateau and an evaluation (filter, histogram, distribution) from it; every output folder is complete (manifest and maps) and
# nothing temporary is left behind; bad input ends with a message and exit 2.
# Called with -DSIM=... -DBATCH=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expect_ok)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect_ok AND NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
    endif()
    if(NOT expect_ok AND NOT status EQUAL 2)
        message(FATAL_ERROR "expected exit 2, got ${status}: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

run(TRUE ${SIM} --out ${WORK}/sample --size 24 --frames 6 --seed 3)
foreach(f sample.lkd sample.json group00_measurement.spe group05_normalisation.spe
          truth_equivalent_dose.spe truth_sensitivity.spe)
    if(NOT EXISTS ${WORK}/sample/${f})
        message(FATAL_ERROR "lumikarten-sim did not write ${f}")
    endif()
endforeach()

run(TRUE ${BATCH} info ${WORK}/sample/group01_measurement.spe --json)
if(NOT last_output MATCHES "\"frames\": 6" OR NOT last_output MATCHES "\"dataType\": 3")
    message(FATAL_ERROR "info --json of an SPE file: ${last_output}")
endif()
run(TRUE ${BATCH} info ${WORK}/sample/sample.lkd)
if(NOT last_output MATCHES "AL \\(500 s\\)")
    message(FATAL_ERROR "info of a configuration: ${last_output}")
endif()

run(TRUE ${BATCH} shinedown ${WORK}/sample/sample.lkd --group 2 --model single --out ${WORK}/sd --threads 2)
run(TRUE ${BATCH} growth ${WORK}/sample/sample.lkd --slot 0 --protocol mass --model saturating
    --normalise --late-light 5 --out ${WORK}/g0 --threads 2)
run(TRUE ${BATCH} growth ${WORK}/sample/sample.lkd --slot 1 --protocol mass --model linear --out ${WORK}/g1)
run(TRUE ${BATCH} plateau ${WORK}/g0 ${WORK}/g1 --out ${WORK}/plateau)
run(TRUE ${BATCH} evaluate ${WORK}/g0 --config ${WORK}/sample/sample.lkd --intensity-factor 0.01
    --min-correlation 0.9 --out ${WORK}/evaluation)
file(READ ${WORK}/evaluation/manifest.json manifest)
file(GLOB distribution ${WORK}/evaluation/i*_k*.txt)
if(NOT manifest MATCHES "\"valueCount\": [1-9]" OR NOT distribution)
    message(FATAL_ERROR "evaluate: ${manifest}")
endif()
file(READ ${WORK}/sd/manifest.json manifest)
if(NOT manifest MATCHES "\"name\": \"Parameter I0 \\(Einfach-exponentielles Modell\\)\"")
    message(FATAL_ERROR "shine-down manifest: ${manifest}")
endif()
foreach(f sd/korrelation-zum-ausleuchtkurven-modell.spe g0/aequivalenz-dosen.spe g0/wtk-y-g05.spe
          g1/manifest.json plateau/slope.spe plateau/manifest.json)
    if(NOT EXISTS ${WORK}/${f})
        message(FATAL_ERROR "missing ${f}")
    endif()
endforeach()

# Refusals: nothing is written, exit 2.
run(FALSE ${BATCH} growth ${WORK}/sample/sample.lkd --slot 0 --protocol mass --model linear
    --late-light 6 --out ${WORK}/refused)
if(NOT last_output MATCHES "LateLight-Bild 7 liegt hinter dem Ende")
    message(FATAL_ERROR "late-light refusal: ${last_output}")
endif()
run(FALSE ${BATCH} growth ${WORK}/sample/sample.lkd --slot 0 --protocol mass --model cubic --out ${WORK}/refused)
run(FALSE ${BATCH} shinedown ${WORK}/missing.lkd --group 0 --model double --out ${WORK}/refused)
run(FALSE ${BATCH} shinedown ${WORK}/sample/sample.lkd --group 1 --model double --out ${WORK}/sd)
run(FALSE ${BATCH} plateau ${WORK}/g0 --out ${WORK}/refused)
run(FALSE ${BATCH} evaluate ${WORK}/sd --out ${WORK}/refused)
if(EXISTS ${WORK}/refused)
    message(FATAL_ERROR "a refused command left an output folder")
endif()
file(GLOB leftovers ${WORK}/.*)
if(leftovers)
    message(FATAL_ERROR "temporary folders left behind: ${leftovers}")
endif()
file(REMOVE_RECURSE "${WORK}")
