// Find as you type above the workspace's list (the long texts through the database when asked) and the
// export of the list as it is shown.
#include "requests/gui/ZInfo.h"

#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbWorker.h"
#include "requests/RequestListExport.h"
#include "requests/RequestSearch.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"

#include <QGroupBox>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace bw {

QString TZInfo::phrase(const char *name) const
{
    const auto *a = findChild<QAction *>(QString::fromLatin1(name));
    return a ? a->text() : QString();
}

bool TZInfo::eventFilter(QObject *watched, QEvent *event)
{
    // The list area is laid out by hand: it follows the line between list and detail pane.
    if (watched == GroupBox1 && event->type() == QEvent::Resize)
        arrangeList();
    // Esc in a search field that holds text clears it; an empty one leaves Esc to the window.
    if (watched == EditFind && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !EditFind->text().isEmpty()) {
            if (event->type() == QEvent::KeyPress)
                EditFind->clear();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZInfo::searchChanged()
{
    const QString typed = EditFind->text();
    const bool longTexts = CheckBoxFindLong->isChecked() && !typed.trimmed().isEmpty();
    if (!longTexts) {
        m_longSearchTimer->stop();
        ++m_longSearchRound; // what a search under way finds comes too late
        m_longTextIds.clear();
        m_longTextFor.clear();
    } else if (m_longTextFor != typed.trimmed()) {
        m_longSearchTimer->start();
    }
    // What was found in the long texts for an earlier text stays until the database answers for this one.
    applySearch(m_longTextIds);
}

// The two halves of a long-text search, run at once: the older requests on the console's connection, the
// newer ones on the live look's connection. A half that fails there is searched here afterwards.
struct TZInfo::LongTextSearch
{
    int round = 0;
    QString typed;
    int split = 0;       // the older half is up to this ID; 0: one search of everything here
    QSet<int> ids;       // found here
    QSet<int> besideIds; // found on the other connection (written there before then() runs)
    bool here = false;   // this half is through
    bool beside = false; // the other half is through (or failed)
    bool besideFailed = false;
    bool finished = false;
};

namespace {
constexpr int kBesideWaitMs = 3000;
} // namespace

bool TZInfo::longTextSearchRunning() const
{
    return m_longSearchPending > 0;
}

void TZInfo::runLongTextSearch()
{
    m_longSearchTimer->stop();
    const QString typed = EditFind->text().trimmed();
    if (!CheckBoxFindLong->isChecked() || typed.isEmpty())
        return;
    auto search = std::make_shared<LongTextSearch>();
    search->round = ++m_longSearchRound;
    search->typed = typed;
    search->split = requestWorkspace().middleId();
    ++m_longSearchPending;
    // What the other connection finds is its own until it answers (a late answer is dropped).
    auto found = std::make_shared<QSet<int>>();
    const bool halved = search->split > 0 &&
                        m_live->runBeside(
                            [found, typed, from = search->split + 1](FbConnection &conn) {
                                *found = findInLongTexts(conn, typed, from);
                            },
                            [this, search, found](std::exception_ptr e) {
                                if (search->beside)
                                    return; // given up waiting for it
                                search->beside = true;
                                search->besideFailed = bool(e);
                                if (!e)
                                    search->besideIds = std::move(*found);
                                // Not inside another command's wait for the database.
                                if (search->here)
                                    whenDatabaseIdle(this, [this, search] { finishLongTextSearch(search); });
                            });
    if (!halved) {
        search->split = 0;
        search->beside = true;
    }
    try {
        search->ids = halved ? findInLongTexts(dm().SQLConnection1, typed, std::numeric_limits<int>::min(),
                                               search->split)
                             : findInLongTexts(dm().SQLConnection1, typed);
    } catch (const DbError &e) {
        if (search->round == m_longSearchRound)
            ++m_longSearchRound; // the other half is of no use now
        --m_longSearchPending;
        ReportError(e.text());
        return;
    }
    search->here = true;
    if (search->beside) {
        finishLongTextSearch(search);
        return;
    }
    // A connection that does not answer (a link stalled on the way) is not waited for long: its half is
    // searched here.
    QTimer::singleShot(kBesideWaitMs, this, [this, search] {
        if (search->beside)
            return;
        search->beside = true;
        search->besideFailed = true;
        finishLongTextSearch(search);
    });
}

void TZInfo::finishLongTextSearch(const std::shared_ptr<LongTextSearch> &search)
{
    if (!search->here || !search->beside || std::exchange(search->finished, true))
        return;
    // Under way until the failed half, if any, is searched here too.
    const auto through = qScopeGuard([this] { --m_longSearchPending; });
    if (search->round != m_longSearchRound)
        return; // the text changed meanwhile
    if (search->besideFailed) {
        try {
            search->besideIds = findInLongTexts(dm().SQLConnection1, search->typed, search->split + 1);
        } catch (const DbError &e) {
            ReportError(e.text());
            return;
        }
        if (search->round != m_longSearchRound)
            return;
    }
    m_longTextIds = search->ids;
    m_longTextIds.unite(search->besideIds);
    m_longTextFor = search->typed;
    applySearch(m_longTextIds);
}

void TZInfo::applySearch(const QSet<int> &longTextIds)
{
    // The selected request stays selected while it is shown; the pane keeps it when it is not.
    const int row = selectedRow();
    const int id = row >= 0 ? m_model->entry(row).id : 0;
    const bool wasBusy = m_busy;
    m_busy = true;
    m_model->setSearch(EditFind->text(), longTextIds);
    if (id) {
        const int again = m_model->rowOfId(id);
        if (again >= 0) {
            const QModelIndex index = m_model->index(again);
            CheckListBox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            CheckListBox1->scrollTo(index);
        }
    }
    m_busy = wasBusy;
}

bool TZInfo::exportShownList(int format, const QString &path)
{
    RequestListTexts texts;
    texts.title = phrase("TextExportTitle");
    for (const char *name : {"TextNumber", "TextReceived", "TextChanged", "TextGroup", "TextTopic", "TextRefinement",
                             "TextStatus", "TextExecutor", "TextImportance", "TextContact"})
        texts.captions << phrase(name);
    texts.statusTexts = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    for (int imp = 1; imp <= 3; ++imp)
        texts.importanceTexts << msg(44 + imp);
    QList<int> ids;
    ids.reserve(m_model->count());
    for (int row = 0; row < m_model->count(); ++row)
        ids << m_model->entry(row).id;

    QProgressDialog progress(phrase("TextExporting"), phrase("TextCancel"), 0, std::max(1, int(ids.size())), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        const auto data = requestListData(dm().SQLConnection1, ids, texts);
        return exportRequestList(data, texts, ExportFormat(format), path, [&progress](int done, int total) {
            progress.setMaximum(std::max(1, total));
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const DbError &e) {
        ReportError(e.text());
    } catch (const std::exception &e) {
        ShowWarning(phrase("TextExportFailed") + QStringLiteral("\n") + QString::fromStdString(e.what()));
    }
    return false;
}

void TZInfo::exportClick(int format)
{
    const char *suffix = "xlsx";
    for (const ExportFormatInfo &f : exportFormats())
        if (int(f.format) == format)
            suffix = f.suffix;
    const QString filter = QStringLiteral("*.%1").arg(QString::fromLatin1(suffix));
    QString path = QFileDialog::getSaveFileName(this, SpeedButtonExport->toolTip(), QString(), filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + QString::fromLatin1(suffix);
    exportShownList(format, path);
}

} // namespace bw
