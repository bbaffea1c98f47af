// The helper programs' side of their wire to the program: the descriptors
// they are given and the socket's reads and writes. Starting them is the
// platform's (platform/childprocess.h).
#pragma once

#include <QByteArray>
#include <cstddef>

// Descriptors as the child sees them.
constexpr int kChildFileFd = 3;
constexpr int kChildSocketFd = 4;

// In the child: the whole of data out on the socket, or exactly size bytes in;
// false once the other side is gone.
bool childWriteAll(const QByteArray &data);
bool childReadAll(void *to, size_t size);
