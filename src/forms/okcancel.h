// The 确定/放弃 column at the right of the rule dialogs.
#pragma once

class QDialog;
class QLayout;
class QPushButton;
class QSpinBox;
class QWidget;

// Puts `left` beside a column of 确定 (the default button, accepts) and 放弃
// (rejects) as the dialog's whole layout; the buttons are BitBtn1 and BitBtn2.
void layOutBesideOkCancel(QDialog *dialog, QLayout *left, QPushButton **ok, QPushButton **cancel);

// A 起始/终止 row field: rows 1 to rows, a typed number out of range taken to
// the nearest row.
QSpinBox *rowField(const char *name, int value, int rows, QWidget *parent);
