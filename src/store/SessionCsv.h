#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class SessionFile;
class Site;

// The reports of a session as CSV: one header line, then one line per report
// in recorded order; times in local ISO 8601 with milliseconds and offset,
// addresses as 0x%04X, voltages in volts with one decimal; last the node's
// name in the site given (empty without one).
namespace SessionCsv {
inline constexpr char header[] = "time,address,parent,depth,role,temperature_c,voltage_v,name";
// False with `error` set when the session cannot be read or `out` not written.
bool write(SessionFile& session, QIODevice& out, QString& error, const Site* names = nullptr);
// The session at `sessionPath` to the file `outPath`, which is replaced only
// once the whole CSV is written, and never when it is the session itself.
bool exportTo(const QString& sessionPath, const QString& outPath, QString& error,
              const Site* names = nullptr);
// `text` as one field (RFC 4180), made inert where a spreadsheet would take
// it for a formula.
void appendField(QByteArray& line, const QByteArray& text);
// One time as written in the file, e.g. 2026-12-16T14:03:07.250+01:00.
QByteArray formatTime(qint64 tMs);
} // namespace SessionCsv
