/*
 * Builds the shared 重名时依次加序号 check box: fixed object name, its label as accessible name, and an
 * explanatory tooltip.
 */
#include "forms/collidebox.h"

#include <QCheckBox>

QCheckBox *numberCollisionsBox(QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("重名时依次加序号"), parent);
    box->setObjectName(QStringLiteral("ckbNumberCollisions"));
    box->setAccessibleName(box->text());
    box->setToolTip(QStringLiteral("新名称与别的行或目录中已有的文件重名时，后面的行在后缀前加 _1、_2……"));
    return box;
}
