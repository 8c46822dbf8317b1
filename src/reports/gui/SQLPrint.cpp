/*
 * A modal console for the SQL statement of a user-built report. The constructor builds the
 * statement field, three buttons and hidden labels; once window texts are applied, the labels'
 * texts serve as message templates with placeholders. Each program-initiated show reapplies
 * permissions. runStatement checks the statement, asks the server for its type, and then either
 * runs a changing statement in a transaction the user keeps or undoes, or checks the report
 * definition's slots, starts a row feed and passes template and rows to the preview hook. Save and
 * load go through the replaceable file chooser and the tovex file functions, and reportFileError
 * turns their failures into messages.
 */
#include "reports/gui/SQLPrint.h"

#include "print/ReportFeed.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "directories/Directories.h"
#include "reports/CustomReport.h"
#include "requests/gui/WindowTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringTokenizer>
#include <QStyle>
#include <QVBoxLayout>

namespace bw {

namespace {

// Wrapping a line of thousands of characters anywhere costs time that grows with its square: long lines
// scroll sideways instead.
bool hasLongLine(const QString &text)
{
    // Lines are split at LF only, and a line counts as long above 4000 UTF-16 units: a pasted
    // single-line statement of 5000 characters returns true.
    for (const QStringView line : QStringTokenizer(text, u'\n'))
        if (line.size() > 4000)
            return true;
    // Also reached for empty text or text whose lines all stay at 4000 units or fewer.
    return false;
}

// The statement field: a pasted or dropped text with such a line turns wrapping off before it goes in.
class StatementEdit final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // The check runs before the base insert, so the long line is laid out without wrapping from
    // the start. This only turns wrapping off; wrapping comes back on only when loadFrom sets the
    // mode again.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source && source->hasText() && hasLongLine(source->text()))
            setLineWrapMode(NoWrap);
        QPlainTextEdit::insertFromMimeData(source);
    }
};

// Sets the object name and returns the same pointer, so each widget is created and named in one
// expression.
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Cancelling either dialog gives an empty path, which callers treat as "do nothing". A save name
// without a suffix gets ".tovex": "march" becomes "march.tovex", while "march.txt" stays as it is.
QString chooseFile(QWidget *parent, bool save)
{
    const QString filter = toQtFileFilter(msg(360));
    if (!save)
        return QFileDialog::getOpenFileName(parent, msg(362), reportFolder(), filter);
    QString path = QFileDialog::getSaveFileName(parent, msg(361), reportFolder(), filter);
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".tovex");
    return path;
}

} // namespace

// A function-local static, set to the file dialogs on first use. Because the reference is
// returned, an assigned replacement applies to every later save and load.
TSQLPrint::FileChooser &TSQLPrint::fileChooser()
{
    static FileChooser chooser = chooseFile;
    return chooser;
}

TSQLPrint::TSQLPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSQLPrint"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    statementGroup = named(new QGroupBox(this), QStringLiteral("GroupBox1"));
    statementEdit = named(new StatementEdit(statementGroup), QStringLiteral("Memo1"));
    // Long statements wrap at the field's width, at word boundaries where possible and anywhere
    // otherwise.
    statementEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    statementEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto *g = new QVBoxLayout(statementGroup);
    g->addWidget(statementEdit);

    runButton = named(new QPushButton(this), QStringLiteral("BitBtn4"));
    runButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    saveButton = named(new QPushButton(this), QStringLiteral("BitBtn1"));
    saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    loadButton = named(new QPushButton(this), QStringLiteral("BitBtn2"));
    loadButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(runButton, &QPushButton::clicked, this, &TSQLPrint::runStatement);
    connect(saveButton, &QPushButton::clicked, this, &TSQLPrint::saveToChosenFile);
    connect(loadButton, &QPushButton::clicked, this, [this] { loadFromChosenFile(); });

    // The labels are never shown. Their texts are filled by setUpWindowTexts and then used as
    // templates for runStatement's and reportFileError's messages.
    auto hidden = [this](const char *name) {
        auto *l = named(new QLabel(this), QLatin1String(name));
        l->hide();
        return l;
    };
    LabelRows = hidden("LabelRows");
    LabelOffset = hidden("LabelOffset");
    LabelFileOpen = hidden("LabelFileOpen");
    LabelFileWrite = hidden("LabelFileWrite");
    LabelFileLarge = hidden("LabelFileLarge");
    LabelFileBinary = hidden("LabelFileBinary");
    LabelFileUtf8 = hidden("LabelFileUtf8");
    LabelFileEnd = hidden("LabelFileEnd");
    LabelFileBool = hidden("LabelFileBool");
    LabelFileChars = hidden("LabelFileChars");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(loadButton);
    buttons->addStretch(1);
    buttons->addWidget(runButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(statementGroup, 1);
    main->addLayout(buttons);
    resize(640, 360);
    // Runs last, so every named widget already exists when the window texts are applied.
    setUpWindowTexts(this, QStringLiteral("SQLPrint"));
}

void TSQLPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example a restore from minimized.
    // Only shows made by the program reapply permissions, so a permission change takes effect at
    // the next opening.
    if (!event->spontaneous())
        applySqlPermissions();
}

void TSQLPrint::applySqlPermissions()
{
    // Editing is allowed only when SQL is not denied and the current user is an administrator. The
    // run button stays enabled in every case, because runStatement checks the statement itself.
    const bool allowed = !sqlPermissions().denysql && appState().CurrentUserPriv == RoleAdministrator;
    statementEdit->setReadOnly(!allowed);
    statementEdit->setEnabled(allowed);
    saveButton->setEnabled(allowed);
    loadButton->setEnabled(allowed);
    runButton->setEnabled(true);
}

void TSQLPrint::runStatement()
{
    const QString sql = statementEdit->toPlainText();
    // Whatever put the text there (typing, a loaded file, the builder, an assistive tool), the run is checked.
    if (const QString refusal = sqlConsoleRefusal(sql, sqlPermissions(), appState().CurrentUserPriv);
        !refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // Shared objects: the report definition, the list template the rows are bound into, and the
    // data module's query, which is closed again at the end.
    const ReportDefinition &def = reportDefinition();
    ReportTemplate &t = listTemplate();
    SqlQuery &query = dm().SQL1;
    try {
        FbConnection &conn = dm().connection();
        // The server's own word on what the statement is: words hidden in strings or built at run time
        // (EXECUTE STATEMENT 'upd'||'ate ...') do not pass for something else.
        const int type = statementType(conn, sql);
        // The type is checked against the permissions together with the text, so a type the
        // console refuses stops here before anything runs.
        if (statementTypeDenied(type, sql, sqlPermissions())) {
            ShowInfo(msg(84));
            return;
        }
        if (!typeHasRows(type)) {
            // Update, delete, DDL: run once in a transaction of its own; the member sees how many rows it
            // changed and keeps or undoes it before anything is committed.
            FbConnection::Transaction tra(conn, false);
            const quint64 changed = conn.execute(tra, sql);
            // A false answer rolls the change back and reports that. Otherwise the change is
            // committed and the changed-row count is filled into the rows label's text.
            if (!ShowQuestion(consoleText("SqlKeepAsk").arg(changed), consoleText("SqlKeep"), consoleText("SqlUndo"),
                              QString(), 3, 1)) {
                tra.rollback();
                ShowInfo(consoleText("SqlUndone"));
                return;
            }
            tra.commit();
            ShowInfo(LabelRows->text().arg(changed));
            return;
        }
        // A non-zero result is a 1-based slot number, so slot 3 is reported from def.slot[2]
        // together with its offset text.
        if (const int n = slotWithBadOffset(def)) {
            ShowWarning(LabelOffset->text().arg(QString::number(n), def.slot[size_t(n - 1)].offset));
            return;
        }
        // Same numbering as the check above. The message also carries the trimmed offset and the
        // page width the offset goes past.
        if (const int n = slotPastPage(def)) {
            ShowWarning(consoleText("OffsetPastPage")
                            .arg(QString::number(n), def.slot[size_t(n - 1)].offset.trimmed(),
                                 QString::number(reportPageWidth(def))));
            return;
        }
        query.close();
        // The first rows before the preview opens, the rest while it shows the first pages.
        const std::shared_ptr<ReportFeed> feed = ReportFeed::start(conn, sql);
        // Only the rows read so far are available here. The definition's columns are checked
        // against them, and any missing names are listed comma-separated before the template is
        // filled.
        if (const QStringList missing = missingReportColumns(def, *feed->data()); !missing.isEmpty()) {
            ShowWarning(consoleText("ReportColumns").arg(missing.join(QStringLiteral(", "))));
            return;
        }
        fillCustomTemplate(t, def);
        // Without a hook nothing is shown. With one, the preview receives the shared rows while
        // they are still arriving.
        if (const ReportPreviewHook &show = reportPreviewHook())
            show(t, feed->data());
    } catch (const DbError &e) {
        // The database's own words; nothing was committed and nothing is shown.
        ShowWarning(e.text());
    }
    // Reached after the preview returns or after a caught database error: the query is closed and
    // the template's binding to the rows is undone.
    query.close();
    unbindTemplate(t);
}

void TSQLPrint::saveToChosenFile()
{
    const QString path = fileChooser()(this, true);
    if (!path.isEmpty())
        saveTo(path);
}

bool TSQLPrint::loadFromChosenFile()
{
    // Loaded from the reports window the console is not shown yet: the dialog stands over that window.
    QWidget *over = isVisible() || !parentWidget() ? static_cast<QWidget *>(this) : parentWidget();
    const QString path = fileChooser()(over, false);
    if (path.isEmpty())
        return false;
    loadFrom(path);
    return true;
}

bool TSQLPrint::saveTo(const QString &path)
{
    // Writes the definition together with the current statement text. A TovexError that tests true
    // means failure, so the result is true only on success.
    const TovexError e = saveTovexFile(path, reportDefinition(), statementEdit->toPlainText());
    if (e)
        reportFileError(e, path);
    return !e;
}

bool TSQLPrint::loadFrom(const QString &path)
{
    // The current text is passed in and whatever the loader leaves in it is shown, even when the
    // load fails.
    QString text = statementEdit->toPlainText();
    const TovexError e = loadTovexFile(path, reportDefinition(), text);
    // The wrap mode follows the loaded text, so a NoWrap left by an earlier paste is undone when
    // the new statement has no long line.
    statementEdit->setLineWrapMode(hasLongLine(text) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    statementEdit->setPlainText(text);
    if (e)
        reportFileError(e, path);
    return !e;
}

void TSQLPrint::reportFileError(const TovexError &e, const QString &path)
{
    // The path appears with native separators. Each error kind fills its label's placeholders: the
    // name, and where given the line number and detail. Unencodable uses only the detail, and None
    // shows nothing.
    const QString name = QDir::toNativeSeparators(path);
    QString text;
    switch (e.kind) {
    case TovexError::None:
        return;
    case TovexError::CannotOpen:
        text = LabelFileOpen->text().arg(name, e.detail);
        break;
    case TovexError::CannotWrite:
        text = LabelFileWrite->text().arg(name, e.detail);
        break;
    case TovexError::TooLarge:
        text = LabelFileLarge->text().arg(name);
        break;
    case TovexError::NulBytes:
        text = LabelFileBinary->text().arg(name);
        break;
    case TovexError::Utf8:
        text = LabelFileUtf8->text().arg(name);
        break;
    case TovexError::EndOfFile:
        text = LabelFileEnd->text().arg(name, QString::number(e.line));
        break;
    case TovexError::NotBoolean:
        text = LabelFileBool->text().arg(name, QString::number(e.line), e.detail);
        break;
    case TovexError::Unencodable:
        text = LabelFileChars->text().arg(e.detail);
        break;
    }
    ShowWarning(text);
}

TSQLPrint *SQLPrint()
{
    // Created on first call without a parent; every later call returns the same window.
    static TSQLPrint *window = new TSQLPrint;
    return window;
}

} // namespace bw
