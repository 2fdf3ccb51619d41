/*
 * Keeps one Site and its open file in step. Edits arrive as signals from the Site and are written
 * at once by the slots connected in the constructor. Switching runs the other way: create() and
 * saveAs() make the file and end in open(), which probes it, opens it and lets take() load the
 * Site, remember the path and announce the switch.
 */
#include "app/site/SiteStore.h"

#include "model/Settings.h"
#include "store/NameCsv.h"

#include <QFileInfo>
#include <QStandardPaths>

SiteStore::SiteStore(QObject* parent) : QObject(parent)
{
    connect(&names, &Site::edited, this, &SiteStore::write);
    connect(&names, &Site::mapEdited, this, [this] {
        if (file.isOpen() && !file.writeMap(names.folded(), names.focus().toRows())) {
            error = file.errorString();
            emit problem(error);
        }
    });
    connect(&names, &Site::planEdited, this, [this] {
        // Equal data pointers mean the same shared buffer. `written` holds a reference to it, so
        // the address cannot be reused for another picture while it is compared here.
        const FloorPlan& plan = names.plan();
        // The same picture (shared, not copied): its place, scale or dim alone.
        const bool samePicture = !plan.isEmpty() && plan.image.constData() == written.constData();
        written = plan.image;
        if (!file.isOpen())
            return;
        if (!(samePicture ? file.writePlanFrame(plan) : file.writePlan(plan))) {
            error = file.errorString();
            emit problem(error);
        }
    });
}

QString SiteStore::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/sites/");
}

QString SiteStore::defaultPath()
{
    return folder() + QStringLiteral("Default") + QLatin1String(SiteSchema::suffix);
}

bool SiteStore::openLast()
{
    const QString last = Settings::lastSite();
    // The default path is left to the lines below, so it is not tried twice.
    if (!last.isEmpty() && last != defaultPath()) {
        if (open(last))
            return true;
        emit problem(error);
    }
    if (QFileInfo::exists(defaultPath()))
        return open(defaultPath());
    return create(defaultPath());
}

bool SiteStore::take(const QString& path)
{
    QHash<int, SiteEntry> entries;
    QSet<int> folded;
    QHash<QString, QString> focus;
    FloorPlan plan;
    // Everything is read into locals first; a failed read returns before the Site's entries are
    // touched.
    if (!file.read(entries) || !file.readMap(folded, focus) || !file.readPlan(plan))
        return refused(file);
    // Lets the first move or dimming of a loaded plan write its frame alone, without the picture.
    written = plan.image;
    names.replace(SiteFile::titleOf(path), std::move(entries), std::move(folded),
                  NodeFilter::fromRows(focus), std::move(plan));
    Settings::setValue(Settings::Key::LastSite, QFileInfo(path).absoluteFilePath());
    emit switched(names.title());
    return true;
}

bool SiteStore::refused(const SiteFile& from)
{
    error = from.errorString();
    return false;
}

bool SiteStore::open(const QString& path)
{
    error.clear();
    SiteFile probe;
    // Checked on its own first, so that a bad file leaves the site in use open.
    if (!probe.open(path))
        return refused(probe);
    probe.close();
    return file.open(path) ? take(path) : refused(file);
}

bool SiteStore::create(const QString& path)
{
    error.clear();
    SiteFile made;
    if (!made.create(path))
        return refused(made);
    // Closed first, because open() opens the same path again, twice.
    made.close();
    return open(path);
}

bool SiteStore::saveAs(const QString& path)
{
    error.clear();
    return file.saveCopy(path) ? open(path) : refused(file);
}

bool SiteStore::importNames(const QString& csvPath)
{
    error.clear();
    QList<SiteNaming> rows;
    if (!NameCsv::read(csvPath, rows, error))
        return false;
    // Written through edited(), in one transaction; a failure sets the error.
    names.setNames(rows);
    // The slot runs inside setNames(), so a write failure is already in `error`, which was cleared
    // at the top.
    imported = int(rows.size());
    return error.isEmpty();
}

void SiteStore::write(const QList<int>& addresses)
{
    // Without a file (no site could be opened) the names last the run only.
    if (!file.isOpen())
        return;
    if (!file.write(names, addresses)) {
        error = file.errorString();
        emit problem(error);
    }
}
