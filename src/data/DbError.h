#pragma once

#include <QString>

#include <stdexcept>

namespace bw {

// A database error: the database client's own text, shown to the user as it stands.
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Database,
        RecordChanged,
        NoSuchField,
        NotOpen,
        ConnectionLost, // network failure, server shut down, attachment killed
        UpdateConflict, // another transaction changed the row first
        KeyViolation,   // a unique or primary key already holds the value
        Unencodable,    // the text holds characters the column's code page cannot store
        Cancelled,      // the user broke off a call that waited for the server
    };

    explicit DbError(const QString &text, Kind kind = Kind::Database)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
    {
    }

    const QString &text() const { return m_text; }
    Kind kind() const { return m_kind; }

private:
    QString m_text;
    Kind m_kind;
};

} // namespace bw
