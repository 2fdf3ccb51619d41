// Arbitrary bytes as a session file, as someone else may hand one over: it is
// opened, exported as CSV and replayed as fast as it goes. Whatever the file
// holds, each of these must end, and a replay must reach its end.

#include "FuzzWorld.h"
#include "app/session/SessionReplay.h"
#include "protocol/DongleLink.h"
#include "store/SessionCsv.h"
#include "store/SessionFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {
QString sessionPath()
{
    // Made once: a folder per input would cost more than the input itself.
    static QTemporaryDir* dir = new QTemporaryDir;
    return dir->filePath(QStringLiteral("fuzzed.lsmsession"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWorld::reset();
    const QString path = sessionPath();
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FuzzWorld::fail(QStringLiteral("cannot write %1").arg(path));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    SessionFile session;
    if (session.open(path)) {
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QString error;
        SessionCsv::write(session, csv, error);
        session.close();
    } else if (session.errorString().isEmpty()) {
        FuzzWorld::fail(QStringLiteral("a refused session without a reason"));
    }

    SessionReplay replay(FuzzWorld::handler());
    if (replay.open(path)) {
        replay.seek(replay.totalMs());
        // A damaged file may stop it early, but then with a reason.
        if (replay.elapsedMs() != replay.totalMs() && replay.errorString().isEmpty())
            FuzzWorld::fail(QStringLiteral("replay stopped at %1 of %2 ms")
                                .arg(replay.elapsedMs())
                                .arg(replay.totalMs()));
    }
    return 0;
}
