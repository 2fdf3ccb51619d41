#pragma once

#include "model/Site.h"
#include "store/SiteFile.h"

#include <QObject>
#include <QString>

// The site in use: the one Site the window shows, and its file, to which
// every edit is written the moment it is made. Opening another site, making
// one or saving a copy switches the file and the Site's entries together and
// remembers the file for the next start.
class SiteStore : public QObject
{
    Q_OBJECT

public:
    explicit SiteStore(QObject* parent = nullptr);

    // The per-user folder of sites, with a trailing slash.
    static QString folder();
    // Default.lsmsite in that folder.
    static QString defaultPath();

    Site& site() { return names; }
    QString title() const { return names.title(); }
    QString path() const { return file.path(); }
    bool isOpen() const { return file.isOpen(); }

    // The site used last, or the default one, made if there is none yet. A
    // site that cannot be opened is told through problem() and the default
    // takes its place. False when no site could be opened at all.
    bool openLast();
    // False, with the site in use kept, when the file is no site; errorString()
    // names the file and the reason.
    bool open(const QString& path);
    // A new, empty site, never over an existing file.
    bool create(const QString& path);
    // A copy of the site in use, then used in its place.
    bool saveAs(const QString& path);
    // Names from a CSV file into the site in use, all or none.
    bool importNames(const QString& csvPath);
    // How many rows the last import took.
    int importedCount() const { return imported; }
    QString errorString() const { return error; }

signals:
    // An edit could not be written; the message names the file and the reason.
    void problem(const QString& message);
    // Another site is in use.
    void switched(const QString& title);

private:
    bool take(const QString& path);
    // Keeps the file's reason; false.
    bool refused(const SiteFile& from);
    void write(const QList<int>& addresses);

    Site names;
    SiteFile file;
    QString error;
    int imported = 0;
    // The plan's picture as the file holds it.
    QByteArray written;
};
