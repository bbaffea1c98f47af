// The main window: the rename list, the commands, the failure list and the preview.
#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/dialogs.h"

class QAction;
class QLabel;
class QMenu;
class QUrl;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextBrowser;
class QToolBar;
class QFrame;
class FileFactsCache;
class LastRename;
class RenameGrid;
class RenameList;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Tests answer the platform dialogs through their own implementation.
    void setDialogs(Dialogs *dialogs) { m_dialogs = dialogs; }
    Dialogs &dialogs() const { return *m_dialogs; }

    RenameList *list() const { return m_list; }
    static const QStringList &ImageList1();

    // Fills the list from paths given on the command line or dropped: the files
    // of each folder (no subfolders) and each file, in path order; paths that
    // do not exist are named in one hint box.
    void openPaths(const QStringList &paths);

    // The 目录 command after its dialog: scans dir for the mask's files and
    // fills the list with them, sorted, the window painted all along.
    void fillFromScan(const QString &dir, const QString &mask, bool subDirs);

    // Draws a picture file into the preview frame, or leaves the frame empty.
    void viewPic(const QString &path);

    // Controls and commands, under the names the rest of the program uses.
    RenameGrid *advGrid = nullptr;
    QPlainTextEdit *memFile = nullptr;
    QPushButton *bbtnSaveFiles = nullptr;
    QPushButton *bbtnClearList = nullptr;
    QLabel *Panel4 = nullptr;   // the preview frame, showing its caption when empty
    QLabel *ImgView = nullptr;  // the picture inside it
    QTextBrowser *Memo1 = nullptr;
    QProgressBar *pb = nullptr;
    QStatusBar *sbInfo = nullptr;
    QToolBar *ToolBar1 = nullptr;

    QAction *actOpenDir = nullptr;
    QAction *actOpenFile = nullptr;
    QAction *actSaveToExcel = nullptr;
    QAction *actExit = nullptr;
    QAction *actExcel = nullptr;
    QAction *actBH = nullptr;
    QAction *actRename = nullptr;
    QAction *actSaveto = nullptr;
    QAction *actUndo = nullptr;
    QAction *actClearResult = nullptr;
    QAction *actAbout = nullptr;
    // New names from rules, in the 操作 menu only.
    QAction *actReplace = nullptr;
    QAction *actCase = nullptr;
    QAction *actRepair = nullptr;
    QAction *actTemplate = nullptr;

    FileDialogSettings sdSaveFailFiles;
    FileDialogSettings sdlgExcel;

public slots:
    void actOpenDirExecute();
    void actOpenFileExecute();
    void actSaveToExcelExecute();
    void actExitExecute();
    void actExcelExecute();
    void actBHExecute();
    void actRenameExecute();
    void actSavetoExecute();
    void actUndoExecute();
    void actClearResultExecute();
    void actAboutExecute();
    void actReplaceExecute();
    void actCaseExecute();
    void actRepairExecute();
    void actTemplateExecute();
    void bbtnSaveFilesClick();
    void bbtnClearListClick();
    void advGridRowChanging(int oldRow, int newRow);
    void advGridClickSort(int col);

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &hint,
                        int imageIndex, void (TfrmMain::*handler)());
    void buildCommands();
    void buildLayout();
    void buildRuleCommands(QMenu *doMenu);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dropUrls(const QList<QUrl> &urls);

    RenameList *m_list = nullptr;
    Dialogs *m_dialogs = &Dialogs::platform();
    std::unique_ptr<LastRename> m_lastRename;  // what 撤销换名 can take back
    std::unique_ptr<FileFactsCache> m_facts;   // what templates read of the listed files
};
