# Turns the power table (PowerTable.tsv) into a C++ source that holds it as one string, so
# Kestrix5.dll needs no data file at run time. Every row is checked here: four fields separated by
# TABs and a decimal number of watts; a row that is not fails the build.
#
#   cmake -DINPUT=<PowerTable.tsv> -DOUTPUT=<PowerTableText.cpp> -P EmbedPowerTable.cmake

if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "EmbedPowerTable: INPUT and OUTPUT must be given")
endif()
file(READ "${INPUT}" text)
string(FIND "${text}" ")tsv\"" closing)
if(NOT closing EQUAL -1)
    message(FATAL_ERROR "EmbedPowerTable: ${INPUT} holds the string's closing delimiter")
endif()

# Lines one by one, as a CMake list: semicolons and brackets would split or join its elements, so
# the copy that is checked has none (no row needs them).
string(REPLACE ";" "," checked "${text}")
string(REPLACE "[" "<" checked "${checked}")
string(REPLACE "]" ">" checked "${checked}")
string(REPLACE "\n" ";" lines "${checked}")
set(number 0)
set(rows 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 4)
        message(FATAL_ERROR "EmbedPowerTable: ${INPUT}:${number}: ${count} fields, not 4")
    endif()
    list(GET fields 3 watts)
    if(NOT watts MATCHES "^[0-9]+(\\.[0-9]+)?$")
        message(FATAL_ERROR "EmbedPowerTable: ${INPUT}:${number}: '${watts}' is not a number of watts")
    endif()
    math(EXPR rows "${rows} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from PowerTable.tsv by EmbedPowerTable.cmake (${rows} rows); edit the table, not this.
#include \"PowerTableText.h\"

namespace tessel::powertable {

const char kPowerTableText[] = R\"tsv(${text})tsv\";

}  // namespace tessel::powertable
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
