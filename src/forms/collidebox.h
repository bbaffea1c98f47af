// The 重名时依次加序号 option the naming commands share: the check box, the
// folder listing it reads and the words it adds to the status text.
#pragma once

#include "core/namecollide.h"

#include <QString>

class QCheckBox;
class QWidget;

// The check box, unchecked; its accessible name is its label.
QCheckBox *numberCollisionsBox(QWidget *parent);

// Lists a folder on disk once, every kind of entry: each blocks a rename.
FolderNames diskFolderNames();

// "，K 个重名已加序号", or nothing when no name changed.
QString collisionsNote(int count);
