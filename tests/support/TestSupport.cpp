/*
 * Small helpers for tests: whole-file reads and writes, threads started together and joined within
 * a time limit, external reader programs, a single-shot timer marked to fire during database
 * waits, and a parser for exported CSV.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

namespace bwtest {

void afterEvenDuringWait(int ms, QObject *owner, std::function<void()> fn)
{
    auto *t = new QTimer(owner);
    t->setSingleShot(true);
    // The bwRunsDuringWait property is the mark that sets this timer apart from a plain single
    // shot.
    t->setProperty("bwRunsDuringWait", true);
    QObject::connect(t, &QTimer::timeout, owner, [t, fn = std::move(fn)] {
        fn();
        // deleteLater, because the timer is still inside its own timeout signal here; owner
        // deletes it too if owner goes first.
        t->deleteLater();
    });
    t->start(ms);
}

QString sourceDir()
{
    return QStringLiteral(BW_SOURCE_DIR);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool runAtOnce(const std::function<void(const QString &)> &console, const QStringList &names)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (const QString &name : names)
        threads.emplace_back(QThread::create(console, name));
    for (auto &t : threads)
        t->start();
    bool ended = true;
    for (auto &t : threads)
        ended = t->wait(120000) && ended;
    return ended;
}

QString runReader(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return QStringLiteral("<%1 missing>").arg(program);
    // Whether the reader ended within the minute is not checked; whatever it printed by then is
    // returned.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<QStringList> parseCsv(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, so "a""b" reads as a"b.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"')
                cell += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell, cell.clear();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as one line end; a lone CR or LF also ends a row.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << cell, cell.clear();
            rows << row, row.clear();
        } else {
            cell += c;
        }
    }
    // A last row without a line end is still kept. Text that ends in a line end adds no empty row,
    // and empty text gives no rows.
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell);
    return rows;
}

} // namespace bwtest
