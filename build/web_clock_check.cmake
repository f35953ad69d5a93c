# cmake -DJS=FILE -P web_clock_check.cmake: fails, removing FILE (so that the
# next build links again), unless the web program FILE reads the project's
# clock (src/web/web_clock.cpp). Its JavaScript helper is in the program only
# when the C library's time and gettimeofday gave way to the project's:
# otherwise nothing calls it and the link drops it.
file(READ "${JS}" program)
string(FIND "${program}" "web_clock_usec" at)
if(at EQUAL -1)
  file(REMOVE "${JS}")
  message(FATAL_ERROR "${JS} does not read the page's own clock (web_clock_usec): "
    "the C library's time and gettimeofday took the place of src/web/web_clock.cpp's")
endif()
