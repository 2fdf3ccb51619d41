/*
 * Turns CSV text into a list of node names, stopping at the first problem. read() loads a bounded
 * number of bytes and hands them to parse(), which decodes them, cuts them into lines, splits each
 * with fields() and judges it with badRow(). The set of addresses seen so far is carried from row
 * to row, so a node can be named only once. A refusal empties the result.
 */
#include "store/NameCsv.h"

#include "model/NodeText.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace {
// The fields of one line; nothing when a quote is left open.
std::optional<QStringList> fields(const QString& line)
{
    // The text a,"x ""y"", z" gives the two fields a and x "y", z. A quoted field cannot run over
    // a line end, since parse() has split the lines before.
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != u'"')
                field.append(c);
            else if (i + 1 < line.size() && line[i + 1] == u'"')
                field.append(line[++i]);
            else
                quoted = false;
        } else if (c == u'"') {
            // A quote opens a quoted stretch in the middle of a field too: ab"c,d"e is the single
            // field abc,de.
            quoted = true;
        } else if (c == u',') {
            out.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    if (quoted)
        return std::nullopt;
    // The last field has no comma to end it. Even an empty line gives one field, so parse() may
    // take the first without a test.
    out.append(field);
    return out;
}

QString badRow(const QStringList& row, QSet<int>& seen, SiteNaming& naming)
{
    // An empty result means the row is good; seen and naming are left untouched until all the
    // tests have passed.
    if (row.size() < 2)
        return QStringLiteral("it has no name; write address,name[,note]");
    if (row.size() > 3)
        return QStringLiteral("it has %1 fields; write address,name[,note]").arg(row.size());
    const std::optional<int> address = parseNodeAddress(row[0]);
    if (!address)
        return QStringLiteral("\"%1\" is not a node address (0x0000 to 0xFFFF, or 0 to 65535)")
            .arg(row[0].trimmed().left(20));
    // The number is compared, not its spelling, so 0x1B and 27 are the same node.
    if (seen.contains(*address))
        return QStringLiteral("node %1 is named on an earlier line")
            .arg(NodeText::address(*address));
    // Whitespace is trimmed and its runs made one space before the length is measured: "  Pump
    // room " counts as 9 characters.
    const QString name = row[1].simplified();
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.size() > Site::maxNameLength)
        return QStringLiteral("the name is longer than %1 characters").arg(Site::maxNameLength);
    if (row.size() == 3 && row[2].simplified().size() > Site::maxNoteLength)
        return QStringLiteral("the note is longer than %1 characters").arg(Site::maxNoteLength);
    seen.insert(*address);
    naming.address = *address;
    naming.name = name;
    if (row.size() == 3)
        naming.note = row[2].simplified();
    return QString();
}
} // namespace

// Rows are appended to what the list already holds, and those count towards maxRows, so callers
// should pass it empty, as read() does.
bool NameCsv::parse(const QByteArray& bytes, const QString& source, QList<SiteNaming>& rows,
                    QString& error)
{
    const auto refuse = [&](const QString& reason) {
        error = QStringLiteral("Cannot import names from %1: %2.").arg(source, reason);
        rows.clear();
        return false;
    };
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return refuse(QStringLiteral("it is not UTF-8 text"));
    // A mark left in the text would stick to the first field and hide the header.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    const QStringList lines = text.split(u'\n');
    QSet<int> seen;
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Splitting at the newline leaves the carriage return of a Windows line end.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Skipped lines still count in i, so messages give the line number an editor shows; a
        // header may follow them.
        if (line.trimmed().isEmpty())
            continue;
        const std::optional<QStringList> row = fields(line);
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (!row)
            return refuse(where + QStringLiteral("a quote is not closed"));
        // A header names the first column instead of giving an address.
        const bool header =
            first && row->constFirst().trimmed().compare(u"address", Qt::CaseInsensitive) == 0;
        // Cleared after the first line with content: a second header further down is judged as a
        // row and refused.
        first = false;
        if (header)
            continue;
        if (rows.size() >= maxRows)
            return refuse(where + QStringLiteral("there are more than %1 rows").arg(maxRows));
        SiteNaming naming;
        const QString reason = badRow(*row, seen, naming);
        if (!reason.isEmpty())
            return refuse(where + reason);
        rows.append(std::move(naming));
    }
    // A file of blank lines or a header alone ends here.
    if (rows.isEmpty())
        return refuse(QStringLiteral("it names no node"));
    return true;
}

bool NameCsv::read(const QString& path, QList<SiteNaming>& rows, QString& error)
{
    rows.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot import names from %1: %2.").arg(path, file.errorString());
        return false;
    }
    // One byte more than allowed tells a file that is too large, whatever its size claims.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        // The shift by 20 turns bytes into MiB: 4 << 20 becomes 4 again.
        error = QStringLiteral("Cannot import names from %1: it is larger than %2 MiB.")
                    .arg(path)
                    .arg(maxFileBytes >> 20);
        return false;
    }
    return parse(bytes, path, rows, error);
}
