#pragma once

#include <QDialog>

class Dialogs;
class QLabel;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(Dialogs *dialogs, QWidget *parent = nullptr);

    QLabel *Comments = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;

    // Where the three links lead; the guide in Chinese under a Chinese locale,
    // no mail address unless one was configured at build time.
    static QString homePage();
    static QString secondPage();
    static QString mailAddress();

public slots:
    void CommentsClick();
    void Label2Click();
    void Label4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Dialogs *m_dialogs;
};
