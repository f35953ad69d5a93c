// The C library's wall clock in the web program: the browser's clock with
// microseconds, performance.timeOrigin + performance.now(), where
// Emscripten's own time and gettimeofday read Date.now() in whole
// milliseconds. Both read the one clock, so the second that time() tells is
// the one gettimeofday() is in.
mergeInto(LibraryManager.library, {
  $web_clock_usec: function() {
    return Math.floor((performance.timeOrigin + performance.now()) * 1000);
  },

  time__deps: ['$web_clock_usec'],
  time__sig: 'ii',
  time: function(ptr) {
    var sec = Math.floor(web_clock_usec() / 1000000);
    if (ptr) {
      {{{ makeSetValue('ptr', 0, 'sec', 'i32') }}};
    }
    return sec;
  },

  gettimeofday__deps: ['$web_clock_usec'],
  gettimeofday__sig: 'iii',
  gettimeofday: function(ptr) {
    var usec = web_clock_usec();
    var sec = Math.floor(usec / 1000000);
    {{{ makeSetValue('ptr', C_STRUCTS.timeval.tv_sec, 'sec', 'i32') }}};
    {{{ makeSetValue('ptr', C_STRUCTS.timeval.tv_usec, 'usec - sec * 1000000', 'i32') }}};
    return 0;
  },
});
