// What the program and namesmith-metareader say to each other over their socket
// (all numbers little-endian).
//
// The helper first sends kHello. Request: u8 groups (FactGroup bits), u32 count, then count times u32 length
// and the path's bytes. Answer: for each path in order, u8 kRecord, u32 its
// place in the request, u8 number of fields, then each field as u8 key, u16
// length and UTF-8 bytes. The helper answers one file at a time, so when it
// dies the file it was reading is known. A file whose read ended in a
// library error is answered with kFaulted instead of kRecord (with what was
// read before the error); the helper then ends, since the library may have
// been left in a state that spoils the next file.
//
// The helper takes "--file-cpu N": the processor seconds one file may take
// before the helper is ended by SIGXCPU.
#pragma once

#include <QtGlobal>

namespace metawire {

constexpr quint8 kHello = 0x48;   // sent once at start: the helper runs
constexpr quint8 kRecord = 0x4D;
constexpr quint8 kFaulted = 0x46;  // a record, and the helper ends after it

enum Key : quint8 {
    Taken = 1,       // as the photo wrote it, "YYYY:MM:DD HH:MM:SS"
    Camera = 2,
    Width = 3,       // decimal
    Height = 4,
    Sample = 5,
    Well = 6,
    Instrument = 7,
    RunDate = 8,     // "yyyy-MM-dd HH:mm:ss"
    SeqName = 9,
    Duration = 10,   // whole seconds, decimal
    Title = 11,
    Artist = 12,
    Album = 13,
    Track = 14,      // decimal
    Year = 15,
};

constexpr quint32 kMaxPaths = 1u << 20;
constexpr quint32 kMaxPath = 1u << 16;
constexpr quint16 kMaxField = 1024;

} // namespace metawire
