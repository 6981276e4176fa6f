# SPDX-License-Identifier: MIT
# cmake -DBENCH=path/to/nuvrel-bench -P command_line.cmake
#
# A wrong command line is a usage error (status 2) before anything starts; a program that fails
# at start ends the benchmark with status 1 and leaves no server holding its output pipe open.

# Arguments, separated by "|", of command lines that must be refused.
set(refused
    "nuvrel|bare-qt-window|--runs|0"
    "--runs|0"
    "nuvrel|bare-qt-window|--runs"
    "nuvrel|bare-qt-window|--presses|-3"
    "nuvrel|bare-qt-window|--idle|10s"
    "nuvrel|bare-qt-window|--display"
    "nuvrel|bare-qt-window|--speed|2"
    "nuvrel"
)
foreach(case IN LISTS refused)
    string(REPLACE "|" ";" arguments "${case}")
    execute_process(COMMAND ${BENCH} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
        TIMEOUT 10)
    if(NOT status EQUAL 2 OR NOT err MATCHES "\nusage: nuvrel-bench ")
        message(SEND_ERROR "nuvrel-bench ${arguments}: status ${status}, want 2 and the usage; stderr:\n${err}")
    endif()
endforeach()

find_program(XVFB Xvfb)
find_program(DBUS_DAEMON dbus-daemon)
if(NOT XVFB OR NOT DBUS_DAEMON)
    message(STATUS "no Xvfb or dbus-daemon: the start failure is not checked")
    return()
endif()
# Were the servers left running, cat would wait for their end of the pipe until the timeout.
execute_process(COMMAND ${BENCH} false false --runs 1 COMMAND cat
    RESULTS_VARIABLE statuses ERROR_VARIABLE err TIMEOUT 30)
if(NOT statuses STREQUAL "1;0" OR NOT err MATCHES "nuvrel exited before it mapped a window")
    message(SEND_ERROR "nuvrel-bench false false: ${statuses}, want 1 at once; stderr:\n${err}")
endif()
