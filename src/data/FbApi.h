#pragma once

// The Firebird object-oriented client API, for the data layer's own files only.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QDate>

namespace bw::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();
QDate isqlDateBase();

} // namespace bw::fb

#include <QString>
#include <QVariantList>

#include <vector>

namespace bw {

constexpr qint64 kTicksPerDay = 864000000LL; // ISC time ticks (1/10000 s) in a day

// A status object of the client library for the calls of one scope: it goes with the scope, whatever leaves
// it (a return, a rethrown error). Errors of the calls made with it are thrown as FbException.
class OwnedStatus final : public Firebird::ThrowStatusWrapper
{
public:
    OwnedStatus() : ThrowStatusWrapper(fb::master()->getStatus()) {}
    ~OwnedStatus() override { dispose(); }
    OwnedStatus(const OwnedStatus &) = delete;
    OwnedStatus &operator=(const OwnedStatus &) = delete;
};

// Releases a client-library interface when it goes out of scope, unless taken over first.
template <typename T>
class Released final
{
public:
    explicit Released(T *p = nullptr) : m_p(p) {}
    ~Released()
    {
        if (m_p)
            m_p->release();
    }
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T *take()
    {
        T *p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T *m_p;
};

QByteArray readBlobBytes(Firebird::IAttachment *att, Firebird::ITransaction *tra, const ISC_QUAD &id);

// Writes a double, date, time, timestamp or boolean parameter value; false for any other type.
bool writeScalarParameter(unsigned type, const QVariant &v, unsigned char *p);

// Statements that start or end a transaction (isc_info_sql_stmt_start_trans, _commit, _rollback): the
// transactions are the connection's own, so none of them is ever run.
inline bool isTransactionControl(unsigned statementType)
{
    return statementType == isc_info_sql_stmt_start_trans || statementType == isc_info_sql_stmt_commit ||
           statementType == isc_info_sql_stmt_rollback;
}

// One prepared statement with its parameters bound, released in one place whatever happens.
// Client-library errors leave every method as DbError.
class Statement final
{
public:
    Statement(Firebird::IAttachment *att, Firebird::ITransaction *tra, const QString &sql, const QVariantList &params);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A statement without a result set; returns the affected rows.
    quint64 execute();
    // Opens the cursor; rows are then read with fetch() into a buffer of outputMetadata()'s length.
    Firebird::IMessageMetadata *openCursor();
    bool fetch(std::vector<unsigned char> &buffer);
    Firebird::ThrowStatusWrapper &status() { return m_st; }

private:
    void release() noexcept;

    Firebird::ThrowStatusWrapper m_st;
    Firebird::ITransaction *m_tra;
    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IMessageMetadata *m_inMeta = nullptr;
    Firebird::IMessageMetadata *m_bound = nullptr;
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    Firebird::IResultSet *m_rs = nullptr;
    std::vector<unsigned char> m_inBuf;
};

} // namespace bw
