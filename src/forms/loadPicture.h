// The file picker: browse roots and directories, pick files by hand, preview pictures.
#pragma once

#include <QDialog>
#include <QListWidget>

#include "platform/fsroots.h"

class FilterComboBox;
class PreviewLoader;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

// The directory tree as a list: the open directory's ancestors, the directory
// itself, then its subdirectories. A click only highlights; a double-click or
// Enter opens the highlighted directory.
class DirectoryListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget *parent = nullptr);
    QString directory() const { return m_dir; }
    // Shows dir (already normalised) with its ancestors and subdirectories.
    void showDirectory(const QString &dir);

signals:
    void openRequested(const QString &dir);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    QString m_dir;
};

// The list of the directory's files that match the mask. It reads the disk again
// whenever its directory, mask or selection mode changes, leaving nothing
// selected. userSelectionChanged follows every change the user makes by mouse
// or keyboard, never one made by the program.
class FileListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);
    QString directory() const { return m_dir; }
    void setDirectory(const QString &dir);
    QString mask() const { return m_mask; }
    void setMask(const QString &mask);
    // Extended: click, Shift+click, Ctrl+click. Simple: each click toggles.
    void setExtendedSelect(bool extended);
    void reread();
    // Directory and item name joined by one separator.
    QString pathOf(const QListWidgetItem *item) const;

signals:
    void userSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    template <class F> void asUser(F &&handler);
    QString m_dir;
    QString m_mask;
    int m_userDepth = 0;
    bool m_changedByUser = false;
};

class TfrmLoadPic : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLoadPic(QWidget *parent = nullptr);
    ~TfrmLoadPic() override;

    static const QString &pictureFilter();
    // Where the next picker opens: the directory the last one showed, the home
    // directory before any picker was opened.
    static QString startDirectory();
    static void forgetLastDirectory();

    QWidget *Panel4 = nullptr;
    QWidget *Panel5 = nullptr;
    QComboBox *dcbDirver = nullptr;
    DirectoryListBox *dlbFoldList = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    FileListBox *flbFileList = nullptr;
    QWidget *Panel6 = nullptr;
    QCheckBox *ckbSelType = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    FilterComboBox *fcbFilt = nullptr;
    QLabel *lbUser = nullptr;
    QLineEdit *ledtUser = nullptr;
    QToolButton *sbtAddEx = nullptr;
    QWidget *Panel2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Panel3 = nullptr;   // the preview frame, showing its caption when empty
    QLabel *ImgView = nullptr;  // the picture inside it
    QLabel *lbInfo = nullptr;
    QCheckBox *ckbViewPic = nullptr;
    QToolButton *sbtAddAll = nullptr;
    QPushButton *bbtnOk = nullptr;
    QPushButton *bbtnCancel = nullptr;
    QStatusBar *sbInfo = nullptr;

    // The file list's directory, without a trailing separator except for "/".
    QString directory() const;
    // Moves the tree and the file list to dir, as choosing it by hand does;
    // the directory already shown is left as it is, selection included.
    void setDirectory(const QString &dir);
    // The selected files' full paths, in the file list's order.
    QStringList selectedPaths() const;

    void AllowDoOK();
    void NotAllowDoOK();
    // Draws the file into the frame off the window's thread; the frame and,
    // for a picture, lbInfo change when the drawing lands.
    void viewPic(const QString &path);
    bool previewPending() const;

public slots:
    void flbFileListClick();
    void ckbSelTypeClick();
    void sbtAddAllClick();
    void fcbFiltChange();
    void dlbFoldListChange();
    void sbtAddExClick();
    void dcbDirverChange(int index);

private:
    void buildLayout();
    void syncDriveBox();
    QList<FileSystemRoot> m_roots;
    PreviewLoader *m_preview = nullptr;
};
