#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace bw {

struct TovexError;

// The SQL report console: the statement of a user-built report, editable unless SQL reports are denied,
// run into the list template and its preview, saved with the report definition to a report file and
// loaded back.
class TSQLPrint final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSQLPrint)

public:
    explicit TSQLPrint(QWidget *parent = nullptr);

    QGroupBox *statementGroup = nullptr;
    QPlainTextEdit *statementEdit = nullptr;
    QPushButton *runButton = nullptr;  // "Выполнить"
    QPushButton *saveButton = nullptr; // "Сохранить"
    QPushButton *loadButton = nullptr; // "Загрузить"
    // Texts of the console's own messages (hidden).
    QLabel *LabelRows = nullptr;
    QLabel *LabelOffset = nullptr;
    QLabel *LabelFileOpen = nullptr;
    QLabel *LabelFileWrite = nullptr;
    QLabel *LabelFileLarge = nullptr;
    QLabel *LabelFileBinary = nullptr;
    QLabel *LabelFileUtf8 = nullptr;
    QLabel *LabelFileEnd = nullptr;
    QLabel *LabelFileBool = nullptr;
    QLabel *LabelFileChars = nullptr;

    void applySqlPermissions();
    void runStatement();
    void saveToChosenFile();
    // Asks for a report file and loads it; false when the user cancelled.
    bool loadFromChosenFile();

    // The same without the file dialogs. Both report a failure in the message dialog and return false.
    bool saveTo(const QString &path);
    bool loadFrom(const QString &path);

    // Chooses the file of a save (true) or a load; the file dialogs unless replaced (tests).
    using FileChooser = std::function<QString(QWidget *parent, bool save)>;
    static FileChooser &fileChooser();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reportFileError(const TovexError &e, const QString &path);
};

TSQLPrint *SQLPrint();

} // namespace bw
