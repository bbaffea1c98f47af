// XML entries of a workbook archive read token by token while they inflate,
// so that a sheet never sits in memory as text. Entity definitions are
// refused: nothing in a workbook needs them, and expanding them is how a few
// bytes become gigabytes.
#pragma once

#include "workbooks/ziparchive.h"

#include <QXmlStreamReader>
#include <functional>

// Largest inflated XML entry read: far above any real table.
constexpr qint64 kMaxXmlBytes = qint64(512) << 20;
// Largest stretch of XML without one complete token: the parser holds all of
// it, and no cell or tag comes near it.
constexpr qint64 kMaxXmlTokenBytes = qint64(64) << 20;

// Calls onToken for every token of the entry; onToken returns false to stop
// reading. Throws BookFailure naming the entry when it is damaged, not XML,
// too large, holds a single token over kMaxXmlTokenBytes or defines entities.
void pumpXml(const ZipArchive &zip, const QByteArray &entry,
             const std::function<bool(QXmlStreamReader &)> &onToken);

// The same for a file that is XML itself (a flat OpenDocument file), read
// piece by piece; a file over kMaxXmlBytes is refused.
void pumpXmlFile(const QByteArray &path, const std::function<bool(QXmlStreamReader &)> &onToken);
