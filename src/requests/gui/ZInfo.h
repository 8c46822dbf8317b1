#pragma once

#include "base/gui/WindowPlacement.h"
#include "requests/RequestFilter.h"
#include "settings/SettingsWriter.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QTimer;
class QToolButton;
class QWidget;

namespace bw {

class AttachmentPane;
class DbError;
class LiveWatch;
struct PresenceEntry;
class RequestListModel;

// Windows the workspace opens from its toolbar; the modules that own them fill these in. While a hook is
// empty its button stays disabled.
struct WorkspaceHooks
{
    std::function<void()> openReports;  // standard reports, modal
    std::function<void()> printCard;    // card of the current request
    std::function<void()> openTasks;    // task list, modal (not for observers)
    std::function<void()> openCalendar; // calendar of requests and tasks, modal
    std::function<void()> openMessage;  // message to the active clients, modal (not for observers)
    std::function<void()> openStatistics; // statistics of the requests (not for observers)
};
WorkspaceHooks &workspaceHooks();

// The requests workspace: the request list with its filters and commands above, the detail pane of the
// selected request below, a toolbar of neighbouring windows at the left.
class TZInfo final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TZInfo)

public:
    // The designed size; the window may be made smaller down to the minimum, the detail pane then scrolls.
    static constexpr int kDesignedOuterHeight = 746;
    static constexpr int kMinOuterWidth = 780;
    static constexpr int kMinOuterHeight = 480;
    static constexpr int kDesignedDetailHeight = 410;
    // How often the whole list is compared with a database that does not take the change log.
    static constexpr int kLiveFallbackMs = 30000;

    explicit TZInfo(QWidget *parent = nullptr);

    // The operations other windows call.
    void RebuildRequestList();
    // The list again without reading every request: after a save the touched requests and newer ones are
    // read at once and the rest is checked against the database in small steps afterwards (checkRunning()
    // meanwhile); on "Refresh" (everything) the check runs first and the list is complete when it returns.
    void RefreshRequestList(const std::vector<int> &touched, bool everything = false);
    bool checkRunning() const;
    void ClearRequestDetail();
    void ShowSelectedRequest();
    bool VerifyCurrentRequest();
    void SaveRequest();
    void ChangeImportance();
    void DeleteCheckedRequests();

    // Puts the window where settings.ini says (Left, Top, Width, Height, State).
    void applySavedPlacement();
    // Where the window is, as settings.ini stores it.
    WorkspaceGeometry currentGeometry() const;

    bool isRebuilding() const { return m_busy; }
    RequestListModel *listModel() const { return m_model; }
    QListView *list() const { return CheckListBox1; }
    // Selects a list line as a click does (and shows it in the pane).
    void selectRow(int row);
    int selectedRow() const;
    // Selects the request of this ID as a click does (after the list is read, if it is being read); says so
    // when the filters or the search keep it out of the list. False when it is not selected.
    bool selectRequest(int requestId);

    // Controls, by the names the language files use.
    QGroupBox *GroupBox1 = nullptr; // request list
    QGroupBox *GroupBox2 = nullptr; // request detail
    // The line between list and detail pane, which the user may move (kept in settings.ini), and the
    // detail pane's scrolling frame for a window lower than the pane.
    QSplitter *SplitterList = nullptr;
    QScrollArea *DetailScroll = nullptr;
    QListView *CheckListBox1 = nullptr;
    QCheckBox *filterBox[10] = {};
    QLabel *filterIcon[10] = {};
    QFrame *separator[2] = {};
    QPushButton *BitBtn1 = nullptr; // save the request
    QPushButton *BitBtn2 = nullptr; // delete checked
    QPushButton *BitBtn3 = nullptr; // refresh
    QPushButton *BitBtn4 = nullptr; // reports (never shown)
    QToolButton *SpeedButton1 = nullptr; // period
    QToolButton *SpeedButton7 = nullptr; // check all
    QToolButton *SpeedButton9 = nullptr; // client filter
    QToolButton *SpeedButton8 = nullptr; // notes
    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr;  // reports
    QToolButton *ToolButton3 = nullptr;  // card
    QToolButton *ToolButton2 = nullptr;  // tasks
    QToolButton *ToolButton10 = nullptr; // calendar
    QToolButton *ToolButton4 = nullptr;  // message
    QToolButton *ToolButton8 = nullptr;  // save the view
    QToolButton *ToolButton11 = nullptr; // statistics

    // Find as you type above the list, and the export of the list as it is shown.
    QLabel *LabelFind = nullptr;
    QLineEdit *EditFind = nullptr;
    QCheckBox *CheckBoxFindLong = nullptr; // the long texts too, through the database
    QToolButton *SpeedButtonExport = nullptr;
    QAction *ActionExportXlsx = nullptr;
    QAction *ActionExportCsv = nullptr;
    QAction *ActionExportPdf = nullptr;
    // Searches the long texts now (the search field waits a moment after the last keystroke).
    void runLongTextSearch();
    // Whether a long-text search has not answered yet (its halves run on two connections at once).
    bool longTextSearchRunning() const;
    // Writes the shown list to a file (the export menu after its file dialog); false when it failed.
    bool exportShownList(int format, const QString &path);

    QLabel *LabelNumber = nullptr;
    QLabel *LabelImportance = nullptr;
    QToolButton *image2 = nullptr; // importance 1
    QToolButton *image3 = nullptr; // importance 2
    QToolButton *Image4 = nullptr; // importance 3
    QLineEdit *Edit1 = nullptr;    // time
    QLineEdit *EditGroup = nullptr;
    QLineEdit *Edit2 = nullptr;    // topic
    QLineEdit *Edit3 = nullptr;    // refinement
    QLineEdit *Edit4 = nullptr;    // start time
    QLineEdit *Edit5 = nullptr;    // description, abbreviated
    QLineEdit *Edit6 = nullptr;    // contact
    QLineEdit *Edit7 = nullptr;    // system information
    QLineEdit *EditCtime = nullptr;
    QLineEdit *Comment = nullptr;  // the comment, abbreviated; the only editable field
    QComboBox *ComboBox1 = nullptr; // status
    QComboBox *ComboBox2 = nullptr; // executor
    QToolButton *SpeedButton6 = nullptr; // description text
    QToolButton *SpeedButton3 = nullptr; // comment text
    QToolButton *SpeedButtonADMIN = nullptr;     // processing description, present
    QToolButton *SpeedButtonADMIN1116 = nullptr; // processing description, empty
    QToolButton *SpeedButton22 = nullptr;        // importance comment, present
    QToolButton *SpeedButton22bl = nullptr;      // importance comment, empty
    QWidget *AttachmentBar = nullptr; // room for the attachment and contact commands
    // What others do meanwhile: the shown request changed under the user (with "Показать"), and who else
    // has it open. Hidden while there is nothing to say.
    QWidget *LiveBar = nullptr;
    QLabel *LabelLiveChange = nullptr;
    QPushButton *ButtonLiveShow = nullptr;
    QLabel *LabelPresence = nullptr;
    LiveWatch *liveWatch() const { return m_live; }
    AttachmentPane *attachments() const { return m_attachments; }

    // Shows the window, then reads the list (the window is on the screen while the list is read).
    void setVisible(bool visible) override;

    bool commentEdited() const { return m_commentEdited; }
    // A typed comment or a status or executor chosen and not saved yet.
    bool hasUnsavedChanges() const;
    // The toolbar's commands, top to bottom.
    QList<QToolButton *> toolButtons() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildListArea();
    void buildDetailPane();
    void arrange();
    void buildSplit();
    void arrangeList();
    int fitToolBar(int available);
    void applyRights();
    void syncFilterBoxes();
    // Marks "Обновить" while the filter boxes differ from those the list was read with: the list follows
    // the filter on "Обновить" only, and an unmarked button makes a changed filter look broken.
    void showFilterPending(bool pending);
    void fillExecutorList();
    void showImportance(int importance);
    void setTwoLook(QToolButton *present, QToolButton *empty, bool isPresent);
    void textCommand(const QString &field, bool writeBack);
    void periodClick();
    void checkAllClick();
    void clientFilterClick();
    void notesClick();
    void saveViewClick();
    void adminTextClick();
    void commentTextClick();
    void searchChanged();
    void applySearch(const QSet<int> &longTextIds);
    void exportClick(int format);
    QString phrase(const char *name) const;

    RequestListModel *m_model = nullptr;
    AttachmentPane *m_attachments = nullptr;
    LiveWatch *m_live = nullptr;
    void buildLive();
    void startLive();
    void showLiveChange(const QString &text);
    void showPresence(int requestId, const std::vector<PresenceEntry> &others);
    void hidePresence();
    void liveShowClick();
    bool m_busy = false;           // a rebuild is running
    bool m_listOnShow = false;     // the list is read once the window being shown is on the screen
    bool m_commentEdited = false;
    bool m_choiceEdited = false; // status or executor chosen by the user since the request was shown
    void buildKeyboard();
    // True when nothing unsaved would be lost, or the user chose to drop it.
    bool mayDropChanges();
    bool m_syncing = false;
    RequestFilterBoxes m_listedFilter = RequestFilterBoxes::fromSettings(); // what the list was read with
    bool m_haveSelection = false;
    bool m_keepingSelection = false; // going back to the request whose typed changes the user kept
    int m_listHeight = 0; // the list's height as kept in settings.ini; 0: as designed
    int m_wantedRequest = 0; // to be selected once the list being read is complete
    QTimer *m_longSearchTimer = nullptr;
    QTimer *m_checkTimer = nullptr; // steps of the check after a refresh
    // A whole check was started and broken off (the connection lost or closed, a refresh in between): the
    // live look's next success starts it again, for a change it stands for may be in no other reading.
    bool m_checkOwed = false;
    void checkListStep();
    void resumeOwedCheck();
    // Runs a read of the list (rebuild or refresh) with the pane emptied and the window busy meanwhile;
    // false when the database refused it (said to the user, the list left empty; or handed to failed,
    // the list left as it was).
    bool readList(const std::function<void()> &read, const std::function<void(const DbError &)> &failed = {});
    // A refresh of the Touched scope is followed by the whole check in steps unless checkAfter is false.
    bool refreshList(const std::vector<int> &touched, bool everything,
                     const std::function<void(const DbError &)> &failed, bool checkAfter = true);
    // The list after a committed save: read at once, or, while the database cannot be read, later (the
    // save stands either way, and the user hears nothing about the connection). False when not read now.
    bool refreshAfterSave(const std::vector<int> &touched);
    void retryRefreshAfterSave();
    QTimer *m_refreshRetry = nullptr;   // tries the pending refresh again while the connection is back
    std::vector<int> m_pendingRefresh;  // saved requests the list has not read again yet
    struct LongTextSearch;
    void finishLongTextSearch(const std::shared_ptr<LongTextSearch> &search);
    int m_longSearchRound = 0;   // each search; an answer of an earlier one is dropped
    int m_longSearchPending = 0; // searches not through yet
    QSet<int> m_longTextIds; // found in the long texts for m_longTextFor
    QString m_longTextFor;
    WindowPlacement m_placement{this}; // where the window is on the screen, and what settings.ini keeps
};

// The workspace window of the program (created on first use, lives until the end).
TZInfo *ZInfo();
// Opens the workspace (1 from the main window, 2 from the tray) and returns at once; the tray, the notices
// and the timers go on while it is open, the main window's own commands wait until it closes. An open
// workspace is brought to the front instead. Every opening switches the client filter off at the first
// rebuild.
void OpenRequestWorkspace(int mode);

} // namespace bw
