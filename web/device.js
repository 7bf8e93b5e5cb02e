// Opens the device folder's IndexedDB while the module still compiles: the
// start code's mount (os/start/webmain.cpp) then finds it open.
IDBFS.getDB("/device", function () {});
