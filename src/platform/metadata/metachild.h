// The helper's side: reads the asked facts of each file sent over the socket.
#pragma once

// Serves requests on kChildSocketFd until the program closes it; returns the
// helper's exit code. One file may take fileCpuSeconds of processor time.
int serveMetadata(int fileCpuSeconds);

// With the variable kTestMarkersVariable set to 1 in its environment, the
// helper misbehaves on purpose for a file that starts with kTestMarker and
// one of these words, so that tests can show the program survives it:
// SPIN loops without end, SLEEP waits three seconds (no processor time)
// before reading the file, ABORT aborts, and POISON fails as a library
// error would after leaving the helper so that the next file crashes it
// (as a damaged file that corrupts a library's memory does).
constexpr char kTestMarkersVariable[] = "NAMESMITH_METAREADER_TEST_MARKERS";
constexpr char kMetaTestMarker[] = "NAMESMITH-TEST-";
