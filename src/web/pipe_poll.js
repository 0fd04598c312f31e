// poll() for the pipe program under node. Its standard streams are node's own files
// (NODERAWFS), which emscripten's poll() cannot look at, and node has no way to ask a file
// without waiting whether it has bytes: every open file is ready. A read then waits for its
// bytes where the native program would have waited in poll(); the bytes read are the same.
mergeInto(LibraryManager.library, {
  __syscall_poll__deps: ['$FS'],
  __syscall_poll: function (fds, nfds, timeout) {
    var ready = 0;
    for (var i = 0; i < nfds; i++) {
      var pollfd = fds + 8 * i;
      var fd = HEAP32[pollfd >> 2];
      var events = HEAP16[(pollfd + 4) >> 1];
      // POLLIN | POLLOUT as asked; POLLNVAL for a descriptor that is not open.
      var revents = FS.getStream(fd) ? events & 5 : 32;
      if (revents) ready++;
      HEAP16[(pollfd + 6) >> 1] = revents;
    }
    return ready;
  },
});
