#include "base/gui/DesktopOpen.h"

#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QProcess>

namespace bw {

namespace {

constexpr qint64 kVerdictMs = 5000;

void tellNotOpened(const QString &path)
{
    ShowWarning(consoleText("OpenFailed").arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString &desktopOpenerProgram()
{
    static QString program = QStringLiteral("xdg-open");
    return program;
}

void openWithDesktop(const QString &path)
{
    auto *opener = new QProcess;
    opener->setProgram(desktopOpenerProgram());
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // An opener that has not failed by then has handed the file to a program.
    const QDeadlineTimer verdict(kVerdictMs);
    // The process object goes when the opener ends; a viewer the opener became lives on by itself.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, path](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        tellNotOpened(path);
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, verdict, path](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && !verdict.hasExpired())
            tellNotOpened(path);
    });
    opener->start();
}

} // namespace bw
