// The 确定/放弃 column at the right of the rule dialogs.
#pragma once

class QDialog;
class QLayout;
class QPushButton;

// Puts `left` beside a column of 确定 (the default button, accepts) and 放弃
// (rejects) as the dialog's whole layout; the buttons are BitBtn1 and BitBtn2.
void layOutBesideOkCancel(QDialog *dialog, QLayout *left, QPushButton **ok, QPushButton **cancel);
