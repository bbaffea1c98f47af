// The reading side of a workbook read in a helper process: reads the workbook
// on descriptor 3 with the in-process readers and answers the program's
// requests on descriptor 4 (see tablewire.h).
#pragma once

// fallbackPath: the file's name, used only where /proc is missing.
int serveWorkbook(const char *fallbackPath);

// A file starting with one of these lines is not a workbook; the helper then
// misbehaves on purpose, so that tests can show the program survives it:
// ABORT aborts, HOG allocates until refused, SPIN loops without end, SLOW
// answers after half a second, GARBAGE answers nonsense.
constexpr char kTestMarker[] = "NAMESMITH-TEST-";
