#pragma once

#include "model/Site.h"

#include <QList>
#include <QString>

// Names for a site from a CSV file: one node a line, `address,name[,note]`,
// the address in hex (0x1B) or decimal (27), a header line `address,...`
// allowed, fields quoted as RFC 4180 has them. The whole file is refused at
// its first bad row, so that an import never stops half done.
namespace NameCsv {
constexpr qint64 maxFileBytes = 4 << 20;
constexpr int maxRows = Site::largestAddress + 1;

// False with `error` naming the file and, for a bad row, its line.
bool read(const QString& path, QList<SiteNaming>& rows, QString& error);
// The same for text already read; `source` names it in the message.
bool parse(const QByteArray& text, const QString& source, QList<SiteNaming>& rows, QString& error);
} // namespace NameCsv
