// The shell extension's page API: `window.__NORVA__.shell`. Each function returns the promise of
// its page call; the arguments object each call sends:
//   open(path, openWith)              plugin:shell|open         { path, with }
//   execute(program, args, options)   plugin:shell|execute      { program, args, options }
//   spawn(program, args, options)     plugin:shell|spawn        { program, args, options }
//   stdinWrite(pid, buffer)           plugin:shell|stdin_write  { pid, buffer }
//   kill(pid)                         plugin:shell|kill         { pid }
// Without the global API (no bridge in this document) there is nothing to extend.
(function () {
  var norva = window.__NORVA__;
  if (!norva) return;
  // Taken now, like the global API takes it, so a page cannot swap the bridge under us later.
  var internals = window.__NORVA_INTERNALS__;
  function invoke(cmd, args) { return internals.invoke(cmd, args); }
  norva.shell = {
    open: function (path, openWith) {
      return invoke('plugin:shell|open', { path: path, with: openWith });
    },
    execute: function (program, args, options) {
      return invoke('plugin:shell|execute', { program: program, args: args, options: options });
    },
    spawn: function (program, args, options) {
      return invoke('plugin:shell|spawn', { program: program, args: args, options: options });
    },
    stdinWrite: function (pid, buffer) {
      return invoke('plugin:shell|stdin_write', { pid: pid, buffer: buffer });
    },
    kill: function (pid) {
      return invoke('plugin:shell|kill', { pid: pid });
    }
  };
})();
