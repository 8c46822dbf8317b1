#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace bw {

// The first window of a new help desk whose database has no staff account yet: the first administrator's
// name, login and password (twice). "Создать" adds the account and signs the member in with it.
class TFirstAdmin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFirstAdmin)

public:
    explicit TFirstAdmin(QWidget *parent = nullptr);

    QLineEdit *EditName = nullptr;
    QLineEdit *EditLogin = nullptr;
    QLineEdit *EditPassword = nullptr;
    QLineEdit *EditPasswordAgain = nullptr;
    QLabel *LabelProblem = nullptr; // what keeps the account from being created
    QPushButton *ButtonCreate = nullptr;
    QPushButton *ButtonCancel = nullptr;

    bool created() const { return m_created; }

private:
    void createClick();
    void showProblem(const QString &text);
    bool m_created = false;
};

// Before anything else on a database without staff accounts: asks for the first administrator and signs in
// with it. True when the member is signed in; false when the window was put off or another console added an
// account meanwhile (the usual sign-in follows then).
bool runFirstAdministrator(QWidget *parent);

} // namespace bw
