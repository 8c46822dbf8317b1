#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace bw {
class FbConnection;
}
namespace bwtest {
class TempDatabase;
}

namespace bwbench {

// Requests generated on the server: realistic field lengths, all four long texts filled, newer requests
// with larger IDs, one every five minutes back from now.
void generateRequests(bw::FbConnection &conn, int count);

// The database a benchmark runs on: the one named by the environment variable, kept between runs and
// generated when missing, or a temporary one (generated, removed at the end).
class BenchDatabase final
{
public:
    using Generator = std::function<void(bw::FbConnection &, int)>;
    BenchDatabase(const char *keepVariable, int count, const Generator &generate = generateRequests);
    ~BenchDatabase();
    const QString &path() const { return m_path; }

private:
    std::unique_ptr<bwtest::TempDatabase> m_temp;
    QString m_path;
};

} // namespace bwbench
