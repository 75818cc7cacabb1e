# lumikarten-batch grains end to end on a small synthetic sample: the grain
# table and label map, the label map and a ROI file read back with --labels,
# and bad settings refused with German messages before any file is written.
# Variables: SIM, BATCH, WORK, PICTURES.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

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

# The table's lines after the header; checks the header.
function(table_lines file out_var)
    file(STRINGS ${file} lines)
    list(POP_FRONT lines header)
    if(NOT header STREQUAL "grain,x,y,area,signal,dose,dose_error,relative_error,r2,chi2,fit_code")
        message(FATAL_ERROR "${file}: header ${header}")
    endif()
    set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

run(TRUE ${SIM} --out ${WORK}/sample --size 32 --frames 4 --seed 5)
if(NOT EXISTS ${WORK}/sample/truth_grains.spe)
    message(FATAL_ERROR "lumikarten-sim wrote no true grain map")
endif()
set(grains ${BATCH} grains ${WORK}/sample/sample.lkd --slot 0 --protocol mass --model saturating
    --normalise --errors covariance --threads 2)

set(found_options --format both)
if(PICTURES)
    list(APPEND found_options --png)
endif()
run(TRUE ${grains} --out ${WORK}/found ${found_options})
table_lines(${WORK}/found/grains.csv found)
list(LENGTH found found_count)
file(READ ${WORK}/found/manifest.json manifest)
string(JSON listed GET "${manifest}" grains)
string(JSON image GET "${manifest}" settings image)
if(found_count LESS 3 OR NOT listed EQUAL found_count OR NOT image STREQUAL "normalisation")
    message(FATAL_ERROR "found ${found_count} grains, manifest: ${manifest}")
endif()
set(number 0)
foreach(line IN LISTS found)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^${number},[0-9.]+,[0-9.]+,[0-9]+,[-0-9.e+]+,[-0-9.e+]+,[0-9.e+-]+,[0-9.e+-]+,[0-9.e+-]+,[0-9.e+-]+,0$")
        message(FATAL_ERROR "line ${number} of grains.csv: ${line}")
    endif()
endforeach()
foreach(f grains.spe grains.tif)
    if(NOT EXISTS ${WORK}/found/${f})
        message(FATAL_ERROR "grains wrote no ${f}")
    endif()
endforeach()
if(PICTURES)
    file(READ ${WORK}/found/grains.png png_signature LIMIT 8 HEX)
    if(NOT png_signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "grains --png wrote no PNG picture")
    endif()
endif()

# The label map read back gives the same table; so does its TIFF copy.
foreach(f grains.spe grains.tif)
    run(TRUE ${grains} --out ${WORK}/again-${f} --labels ${WORK}/found/${f})
    file(READ ${WORK}/found/grains.csv first)
    file(READ ${WORK}/again-${f}/grains.csv second)
    if(NOT first STREQUAL second)
        message(FATAL_ERROR "--labels ${f} gave another table:\n${second}")
    endif()
endforeach()

# A ROI file: every patch of a ROI is a grain. The simulator's mask puts each
# pixel into ROI 1 (grains) or ROI 2 (matrix), so the areas cover the image.
run(TRUE ${grains} --out ${WORK}/roi --labels ${WORK}/sample/truth_grains.lkr)
table_lines(${WORK}/roi/grains.csv roi)
set(total 0)
foreach(line IN LISTS roi)
    string(REPLACE "," ";" fields "${line}")
    list(GET fields 3 area)
    math(EXPR total "${total} + ${area}")
endforeach()
if(NOT total EQUAL 1024)
    message(FATAL_ERROR "the ROI file's grains cover ${total} pixels, not 1024")
endif()

# Bad settings: refused, exit 2, a German message, no output folder.
run(TRUE ${SIM} --out ${WORK}/small --size 16 --frames 2 --seed 1)
# Arguments separated by ~, then | and the expected part of the message.
set(cases
    "--threshold~0|--threshold erwartet eine Zahl größer als 0."
    "--min-area~10~--max-area~5|Die größte Kornfläche darf nicht kleiner als die kleinste sein."
    "--saddle-depth~-1|--saddle-depth erwartet eine Zahl ab 0."
    "--protocol~sar|--normalise und --late-light gibt es nur mit --protocol mass."
    "--labels~${WORK}/found/grains.spe~--min-area~3|gilt nur für die Suche."
    "--labels~${WORK}/missing.spe|missing.spe"
    "--labels~${WORK}/small/truth_grains.spe|hat 16 × 16 Bildpunkte, die Bilder der Konfiguration 32 × 32."
    "--labels~${WORK}/small/truth_grains.lkr|die Bilder haben 32 × 32 Bildpunkte"
    "--labels~${WORK}/sample/truth_sensitivity.spe|ist keine Kornnummer"
    "--image~${WORK}/small/truth_sensitivity.spe|Das Suchbild"
    "--errors~full|--errors erwartet diagonal oder covariance"
    "--slot~7|haben kein Bild an Position 8.")
foreach(case IN LISTS cases)
    string(FIND "${case}" "|" bar)
    string(SUBSTRING "${case}" 0 ${bar} arguments)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${case}" ${bar} -1 expected)
    string(REPLACE "~" ";" parts "${arguments}")
    run(FALSE ${grains} --out ${WORK}/refused ${parts})
    string(FIND "${last_output}" "${expected}" at)
    if(at LESS 0 OR EXISTS ${WORK}/refused)
        message(FATAL_ERROR "${parts}: expected \"${expected}\" and no folder, got: ${last_output}")
    endif()
endforeach()
