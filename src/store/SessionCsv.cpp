/*
 * Writes the reports of a session as CSV lines with local times and their UTC offsets. exportTo()
 * opens the session and a temporary output, write() moves the reports over in chunks, and a final
 * commit puts the output in place. Each chunk is gathered in one buffer and written at once, and
 * an OffsetCache spares a time zone look-up for neighbouring rows. Role and node name go through
 * appendField(), as they may hold characters that CSV or a spreadsheet treats specially.
 */
#include "store/SessionCsv.h"

#include "model/Saturating.h"
#include "model/Site.h"
#include "store/SessionFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <cmath>
#include <cstdio>

namespace {
// Bounds the memory used, however long the session is.
constexpr int chunkRows = 4096;
// Zones change their offset at a quarter hour at the finest, so one look-up
// serves every time within the same quarter.
constexpr qint64 offsetSpanMs = 15 * 60 * 1000;

struct OffsetCache
{
    qint64 span = -1;
    int seconds = 0;

    int offsetAt(qint64 tMs)
    {
        // Division that rounds down, also before 1970: -900001 gives -2, where plain division
        // would give -1 and mix neighbouring quarters.
        const qint64 at = tMs >= 0 ? tMs / offsetSpanMs : (tMs + 1) / offsetSpanMs - 1;
        if (at != span) {
            span = at;
            seconds = QDateTime::fromMSecsSinceEpoch(tMs).offsetFromUtc();
        }
        return seconds;
    }
};

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
void civilFromDays(qint64 days, int& year, int& month, int& day)
{
    // Counts from 1 March of year 0, so that a leap day falls at the end of a year. For day 0, era
    // is 4, yoe 369, doy 306 and mp 10, which gives 1 January 1970.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the counted year that began the March before, hence the added
    // one.
    year = int(yoe + era * 400 + (month <= 2));
}

int formatTimeInto(char* out, qint64 tMs, int offsetSeconds)
{
    const qint64 local = saturatingAdd(tMs, qint64(offsetSeconds) * 1000);
    qint64 days = local / 86400000;
    qint64 msOfDay = local % 86400000;
    // The remainder is negative before 1970: -1 becomes 86399999 on day -1, which is 23:59:59.999
    // on 31 December 1969.
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    int year, month, day;
    civilFromDays(days, year, month, day);
    const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    // The buffer must hold 40 bytes. Callers use the result as the text's length, so it has to
    // fit: the widest year a qint64 reaches takes 10 characters, 35 in all.
    return std::snprintf(out, 40, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", year, month, day,
                         int(msOfDay / 3600000), int(msOfDay / 60000 % 60),
                         int(msOfDay / 1000 % 60), int(msOfDay % 1000),
                         offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
}

bool isSignedNumber(const QByteArray& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok && (text.front() == '-' || text.front() == '+');
}
} // namespace

void SessionCsv::appendField(QByteArray& line, const QByteArray& text)
{
    // A spreadsheet runs a cell that starts like a formula; a leading
    // apostrophe makes it text. Negative numbers stay numbers.
    static const QByteArray formulaStarts = QByteArrayLiteral("=+-@\t\r");
    const bool formula =
        !text.isEmpty() && formulaStarts.contains(text.front()) && !isSignedNumber(text);
    const bool quoted =
        text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (quoted)
        line.append('"');
    // The apostrophe goes inside the quotes, where it is part of the cell: =A,1 becomes "'=A,1".
    if (formula)
        line.append('\'');
    if (!quoted) {
        line.append(text);
        return;
    }
    for (const char c : text) {
        if (c == '"')
            line.append('"');
        line.append(c);
    }
    line.append('"');
}

QByteArray SessionCsv::formatTime(qint64 tMs)
{
    char text[48];
    OffsetCache cache;
    const int length = formatTimeInto(text, tMs, cache.offsetAt(tMs));
    return QByteArray(text, length);
}

bool SessionCsv::write(SessionFile& session, QIODevice& out, QString& error, const Site* names)
{
    QByteArray buffer = QByteArray(header) + '\n';
    OffsetCache cache;
    QList<SessionReport> reports;
    qint64 after = 0;
    // The body runs at least once, so a session without reports still yields the header line.
    // Nothing here changes after: the loop relies on readReports() to move it on, and ends at the
    // first empty chunk.
    do {
        reports.clear();
        if (!session.readReports(after, chunkRows, reports)) {
            error = session.errorString();
            return false;
        }
        for (const SessionReport& r : reports) {
            // Room for the longest time, 35 characters, and up to 35 more for two 8-digit hex
            // numbers and a signed depth.
            char line[96];
            int length = formatTimeInto(line, r.tMs, cache.offsetAt(r.tMs));
            length += std::snprintf(line + length, sizeof line - length, ",0x%04X,0x%04X,%d,",
                                    unsigned(r.address), unsigned(r.parent), r.depth);
            buffer.append(line, length);
            appendField(buffer, r.role.toUtf8());
            // Tenths by hand: printf's decimal point follows the user's locale.
            // A voltage from a foreign file may be anything a double holds.
            const double tenthsValue = r.voltageV * 10;
            // The bound keeps the rounding within qint64; infinite, NaN or larger values are
            // written as 0.0. A voltage of 3.27 gives 33 tenths, written 3.3.
            const qint64 tenths = std::isfinite(tenthsValue) && std::abs(tenthsValue) < 1e15
                                      ? qRound64(tenthsValue)
                                      : 0;
            // The sign is printed apart, since -4 tenths would lose it in whole / 10, which is 0.
            const qint64 whole = (tenths < 0 ? -tenths : tenths);
            length = std::snprintf(line, sizeof line, ",%d,%s%lld.%lld,", r.temperatureC,
                                   tenths < 0 ? "-" : "", whole / 10, whole % 10);
            buffer.append(line, length);
            // Without names the comma already written leaves an empty last field, so the number of
            // columns stays the same.
            if (names)
                appendField(buffer, names->name(r.address).toUtf8());
            buffer.append('\n');
        }
        if (out.write(buffer) != buffer.size()) {
            error = QStringLiteral("Cannot write the CSV: %1.").arg(out.errorString());
            return false;
        }
        buffer.clear();
    } while (!reports.isEmpty());
    return true;
}

bool SessionCsv::exportTo(const QString& sessionPath, const QString& outPath, QString& error,
                          const Site* names)
{
    // Written in full or not at all: a failed export leaves OUT as it was.
    const QString canonical = QFileInfo(sessionPath).canonicalFilePath();
    // Canonical paths see through links and relative spellings. They are empty for a file that
    // does not exist, so a missing session is left for open() to report instead of matching a new
    // output.
    if (!canonical.isEmpty() && QFileInfo(outPath).canonicalFilePath() == canonical) {
        error = QStringLiteral("Cannot write %1: it is the session itself.").arg(outPath);
        return false;
    }
    SessionFile session;
    if (!session.open(sessionPath)) {
        error = session.errorString();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit(); a return before
    // that discards it.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2.").arg(outPath, out.errorString());
        return false;
    }
    if (!write(session, out, error, names))
        return false;
    if (!out.commit()) {
        error = QStringLiteral("Cannot write %1: %2.").arg(outPath, out.errorString());
        return false;
    }
    return true;
}
