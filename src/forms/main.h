// The main window: the rename list, the commands, the failure list and the preview.
#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/dialogs.h"
#include "platform/settings.h"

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
class PreviewLoader;
class RenameGrid;
class RenameList;
struct NamingStep;
class SettingsFile;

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

    // Draws a file into the preview frame, or leaves the frame empty: the
    // drawing happens off the window's thread and lands when it is done.
    void viewPic(const QString &path);
    // True while a preview asked for has not landed yet.
    bool previewPending() const;

    // Takes the window's place, the column widths and the dialogs' folders
    // from the settings file, and writes them back there when the window
    // closes. Without it nothing is read or written.
    void useSettings(SettingsFile *settings);
    // What would be remembered now, and taking it in: a place off every
    // screen, or none, leaves the first start's size and centre.
    RememberedState rememberedState() const;
    void restoreState(const RememberedState &state);
    // The size and place of a window that remembers none.
    void placeForFirstStart();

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
    // Changes of the new names taken back and done again, in the 操作 menu;
    // the how-to panel in the 帮助 menu; the menu bar from the keyboard.
    QAction *actUndoNames = nullptr;
    QAction *actRedoNames = nullptr;
    QAction *actHowTo = nullptr;
    QAction *actMenuBar = nullptr;
    // New names from rules, in the 操作 menu only.
    QAction *actReplace = nullptr;
    QAction *actCase = nullptr;
    QAction *actRepair = nullptr;
    QAction *actTemplate = nullptr;

    FileDialogSettings sdSaveFailFiles;
    FileDialogSettings sdlgExcel;
    QString tableDir;  // where the 对应表 file dialog opens
    bool collisionsNumbered = false;  // 重名时依次加序号, as last chosen
    QString repairChoice;  // 乱码修复's encoding as last chosen; empty: 自动判断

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
    void actUndoNamesExecute();
    void actRedoNamesExecute();
    void actHowToExecute();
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
    void closeEvent(QCloseEvent *event) override;
    void buildKeyboard();
    void dropUrls(const QList<QUrl> &urls);
    // Shows the file of the cursor's row, unless it is shown already; force
    // shows it afresh (the list was replaced).
    void previewCurrentRow(bool force);
    // Takes the numbers of listed files that a fill from paths left unknown.
    void identifyListedFiles();
    // A naming step the command line runs too, with the status text it gives.
    void applyStep(const NamingStep &step, bool numberCollisions);

    RenameList *m_list = nullptr;
    Dialogs *m_dialogs = &Dialogs::platform();
    std::unique_ptr<LastRename> m_lastRename;  // what 撤销换名 can take back
    PreviewLoader *m_preview = nullptr;
    QString m_previewPath;  // the file the frame shows or is about to
    bool m_previewQueued = false;  // a row change not looked at yet
    SettingsFile *m_settings = nullptr;
    std::unique_ptr<FileFactsCache> m_facts;   // what templates read of the listed files
};
