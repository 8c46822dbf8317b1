// Find as you type above the workspace's list (the long texts through the database when asked) and the
// export of the list as it is shown.
#include "requests/gui/ZInfo.h"

#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "requests/RequestListExport.h"
#include "requests/RequestSearch.h"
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
#include <QTimer>
#include <QToolButton>

#include <algorithm>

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
        m_longTextIds.clear();
        m_longTextFor.clear();
    } else if (m_longTextFor != typed.trimmed()) {
        m_longSearchTimer->start();
    }
    // What was found in the long texts for an earlier text stays until the database answers for this one.
    applySearch(m_longTextIds);
}

void TZInfo::runLongTextSearch()
{
    m_longSearchTimer->stop();
    const QString typed = EditFind->text().trimmed();
    if (!CheckBoxFindLong->isChecked() || typed.isEmpty())
        return;
    try {
        m_longTextIds = findInLongTexts(dm().SQLConnection1, typed);
        m_longTextFor = typed;
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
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
