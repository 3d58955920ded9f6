# Turns the driver catalogue (DriverCatalogue.tsv) into a C++ source holding it as one string, so
# the stand-in needs no data file at run time. Every row must have seven TAB-separated fields, or
# eight when it names the driver package the service serves for it.
#
#   cmake -DINPUT=<DriverCatalogue.tsv> -DOUTPUT=<DriverCatalogueText.cpp> -P EmbedDriverCatalogue.cmake

# Empty fields (the device kind) count as fields.
cmake_policy(SET CMP0007 NEW)
if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "EmbedDriverCatalogue: INPUT and OUTPUT must be given")
endif()
file(READ "${INPUT}" text)
string(FIND "${text}" ")tsv\"" closing)
if(NOT closing EQUAL -1)
    message(FATAL_ERROR "EmbedDriverCatalogue: ${INPUT} holds the string's closing delimiter")
endif()
string(REPLACE ";" "," checked "${text}")
string(REPLACE "[" "<" checked "${checked}")
string(REPLACE "]" ">" checked "${checked}")
string(REPLACE "\\" "/" checked "${checked}")
string(REPLACE "\n" ";" lines "${checked}")
set(number 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 7 AND NOT count EQUAL 8)
        message(FATAL_ERROR "EmbedDriverCatalogue: ${INPUT}:${number}: ${count} fields, not 7 or 8")
    endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from DriverCatalogue.tsv by EmbedDriverCatalogue.cmake; edit the table, not this.
namespace tessel::webservice {

extern const char kDriverCatalogueText[];
const char kDriverCatalogueText[] = R\"tsv(${text})tsv\";

}  // namespace tessel::webservice
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
