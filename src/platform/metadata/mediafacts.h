// Videos, Canon CR3 raws and music files as the facts helper reads them: the
// fields of one file, keyed as on the wire.
#pragma once

#include "platform/metadata/metawire.h"

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

using WireFields = std::vector<std::pair<metawire::Key, QByteArray>>;

// The date, camera, size and length of a video (or a CR3). False when the file
// is no video these readers know, so that photo readers may try it.
bool readVideoFields(const std::string &path, WireFields &out);

// A music file's tags and length; nothing for files TagLib does not know.
void readAudioFields(const std::string &path, WireFields &out);
