// A sequencing trace drawn as its chromatogram, for the preview frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

struct AbifTrace;

// The customary colours of the four bases: A green, C blue, G black, T red.
QColor traceColour(char base);

// The four analysed channels from the start of the read, as many called bases
// as fit the frame at a readable scale, each base above its peak and the
// sample name beneath. Null when the trace lacks a channel or its data do not
// hold together. Safe to call on any thread.
QImage drawTrace(const AbifTrace &trace, const QSize &frame);

// Pixels each shown base takes across, so its letter stays readable.
constexpr int kTraceBaseWidth = 10;
