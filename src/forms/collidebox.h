// The 重名时依次加序号 option the naming commands share: the check box, the
// folder listing it reads and the words it adds to the status text.
#pragma once

#include "core/namecollide.h"
#include "core/namingsteps.h"
#include "platform/direnum.h"

#include <QString>

class QCheckBox;
class QWidget;

// The check box, unchecked; its accessible name is its label.
QCheckBox *numberCollisionsBox(QWidget *parent);
