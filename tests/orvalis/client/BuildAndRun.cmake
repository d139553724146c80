# Compiles the client outside the CMake tree with only the staged liborvalis
# headers and the library, then runs it beside a face model.
# -D CXX=compiler SDK=staged folder SOURCE=client.cpp WORK=scratch folder MODEL=AAM_data.out FLAGS=extra flags
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
execute_process(
  COMMAND ${CXX} -std=c++20 ${extra} -I${SDK}/include ${SOURCE} -L${SDK}/lib -lorvalis
          -Wl,-rpath,${SDK}/lib -o ${WORK}/orvalis_client
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the client does not build against liborvalis alone")
endif()
file(COPY ${MODEL} DESTINATION ${WORK})
execute_process(COMMAND ${WORK}/orvalis_client WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the client failed")
endif()
