/*
 * Writes the live models into settings.ini and mail.ini, with every key under the "Settings"
 * section. KeyWriter wraps an IniFile that has autosave turned off: the key calls collect values,
 * and save() writes the file once. Numbered key families are built from value lists in list order.
 * saveSettings first copies the workspace geometry into settings(), so that the model and the file
 * agree afterwards.
 */
#include "settings/SettingsWriter.h"

#include "base/IniFile.h"
#include "settings/Settings.h"

#include <initializer_list>

namespace bw {

namespace {

const QString kSection = QStringLiteral("Settings");

QString filePath(const QString &dir, const QString &name)
{
    QString d = dir;
    // Trailing separators are trimmed so that "dir" and "dir/" both give "dir/name". A lone "/" is
    // kept because of the size check. Example: "C:\\data\\" gives "C:\\data/settings.ini".
    while (d.size() > 1 && (d.endsWith(u'/') || d.endsWith(u'\\')))
        d.chop(1);
    return d + u'/' + name;
}

// Collects the keys of one file and writes them in one go.
class KeyWriter final
{
public:
    explicit KeyWriter(const QString &path)
        : m_ini(path)
    {
        // With autosave off, the key calls only collect values, and the file is written by save().
        m_ini.setAutoSave(false);
    }

    void text(const QString &key, const QString &value) { m_ini.writeString(kSection, key, value); }
    void boolean(const QString &key, bool value) { m_ini.writeBool(kSection, key, value); }
    void integer(const QString &key, int value) { m_ini.writeInt(kSection, key, value); }
    // Keys <prefix>1, <prefix>2, ... with the values in that order.
    void texts(const QString &prefix, std::initializer_list<QString> values)
    {
        // Numbering starts at 1: texts("ED", {a, b}) writes ED1=a and ED2=b.
        int n = 1;
        for (const QString &value : values)
            text(prefix + QString::number(n++), value);
    }
    void booleans(const QString &prefix, std::initializer_list<bool> values)
    {
        int n = 1;
        for (bool value : values)
            boolean(prefix + QString::number(n++), value);
    }
    bool save() { return m_ini.save(); }

private:
    IniFile m_ini;
};

} // namespace

bool saveSettings(const QString &programDir, const WorkspaceGeometry &geometry)
{
    Settings &s = settings();
    s.Left = geometry.left;
    s.Top = geometry.top;
    s.Width = geometry.width;
    s.Height = geometry.height;
    // The model's State becomes 1 for a maximized or minimized window and 0 otherwise.
    s.State = geometry.notNormal ? 1 : 0;
    s.ListHeight = geometry.listHeight;

    KeyWriter w(filePath(programDir, QStringLiteral("settings.ini")));
    w.boolean(QStringLiteral("RB1"), s.RB1);
    w.boolean(QStringLiteral("RB2"), s.RB2);
    // The position in the list fixes the key number, so reordering these values would rename their
    // keys in the file.
    w.texts(QStringLiteral("ED"), {s.ED1, s.ED2, s.ED3, s.ED4});
    w.booleans(QStringLiteral("CB"), {s.CB1, s.CB2, s.CB3, s.CB4, s.CB5, s.CB6, s.CB7, s.CB8, s.CB9});
    w.boolean(QStringLiteral("AUTOSTART"), s.AUTOSTART);
    w.boolean(QStringLiteral("CHB3"), s.CHB3);
    w.boolean(QStringLiteral("CHB4"), s.CHB4);
    w.text(QStringLiteral("EDD"), s.EDD);
    w.integer(QStringLiteral("INT"), s.INT);
    w.integer(QStringLiteral("INT2"), s.INT2);
    // Ten values give CBB1 to CBB10 in this order.
    w.booleans(QStringLiteral("CBB"), {s.CBB1, s.CBB2, s.CBB3, s.CBB4, s.CBB5, s.CBB6, s.CBB7, s.CBB8, s.CBB9, s.CBB10});
    w.text(QStringLiteral("COM"), s.COM);
    w.integer(QStringLiteral("Left"), s.Left);
    w.integer(QStringLiteral("Top"), s.Top);
    w.integer(QStringLiteral("Width"), s.Width);
    w.integer(QStringLiteral("Height"), s.Height);
    // State is written from geometry.notNormal as the text "1" or "0", which matches the value
    // just stored in s.State.
    w.text(QStringLiteral("State"), geometry.notNormal ? QStringLiteral("1") : QStringLiteral("0"));
    // Where the user moved the line between list and detail pane (not in older files: as designed then).
    w.integer(QStringLiteral("ListHeight"), s.ListHeight);
    // Only this call writes the file, so its result is the only failure this function can report.
    return w.save();
}

bool saveMailSettings(const QString &programDir)
{
    const MailSettings &m = mailSettings();
    KeyWriter w(filePath(programDir, QStringLiteral("mail.ini")));
    // ED1 to ED7, then CB1 to CB16, each numbered by its place in the list.
    w.texts(QStringLiteral("ED"), {m.ED1, m.ED2, m.ED3, m.ED4, m.ED5, m.ED6, m.ED7});
    w.booleans(QStringLiteral("CB"), {m.CB1, m.CB2, m.CB3, m.CB4, m.CB5, m.CB6, m.CB7, m.CB8, m.CB9, m.CB10, m.CB11,
                                      m.CB12, m.CB13, m.CB14, m.CB15, m.CB16});
    return w.save();
}

} // namespace bw
