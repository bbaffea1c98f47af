// Saves the exported list as a workbook file in the format its name asks for.
#pragma once

#include <QString>
#include <functional>

struct TextBlock;

// Writes the block from A1 on into the only worksheet of a new workbook at
// path, as a SaveFile: a link there is followed, an existing file keeps its
// owner and bits, and on failure it stays as it was and nothing is left
// behind. An .xlsx is read back before it replaces anything. Returns false
// with *error naming the file and the reason. progress gets the number of
// rows done now and then; it is called on the thread that saves.
bool saveWorkbook(const QString &path, const TextBlock &block, QString *error,
                  const std::function<void(int rowsDone)> &progress = {});
