/*
 * Connects one shared Site to the map, table, publisher and session recorder it is given, and
 * fills the site menu. The constructor hands out the Site's address first and opens the last site
 * after that, so the listeners are in place when the contents arrive. A menu entry asks for a path
 * and passes it to openSite(), newSite(), saveSiteAs() or importNames(), which call the store and
 * box its reason on failure. askName() and askNote() share one dialog and put the accepted text
 * into the Site. chooseAtStart() needs no instance: it settles which file the constructor will
 * open.
 */
#include "app/site/SiteActions.h"

#include "app/MessageBox.h"
#include "app/session/SessionRecorder.h"
#include "app/share/PublisherSlot.h"
#include "app/site/PlanActions.h"
#include "app/site/SiteFocus.h"
#include "app/site/SitePins.h"
#include "model/NodeTableModel.h"
#include "model/NodeText.h"
#include "model/Settings.h"
#include "view/NetworkView.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <functional>

namespace {
// Long enough to read which site is in use.
constexpr int switchShownMs = 8000;
} // namespace

SiteActions::SiteActions(QMainWindow& mainWindow, const Shown& shown)
    : QObject(&mainWindow), window(mainWindow), sites(this)
{
    // This address stays good for the life of the store: opening another file replaces the
    // contents of the same Site object, so the receivers below are given it once.
    Site* site = &sites.site();
    if (shown.view) {
        shown.view->setSite(site);
        new SitePins(*site, shown.view->nodeList(), this);
        new SiteFocus(*site, *shown.view->focus(), this);
        connect(shown.view, &NetworkView::nameRequested, this, &SiteActions::askName);
        connect(shown.view, &NetworkView::noteRequested, this, &SiteActions::askNote);
    }
    if (shown.table)
        shown.table->setSite(site);
    if (shown.publishing)
        shown.publishing->setSite(site);
    if (shown.sessions)
        shown.sessions->setSite(site);
    // Connected before openLast(), which reports an unusable last site through problem() and then
    // goes on to the default one.
    connect(&sites, &SiteStore::problem, this,
            [this](const QString& message) { window.statusBar()->showMessage(message); });
    // False here means that the default site failed too. The window still comes up, and edits then
    // have no file to go to.
    if (!sites.openLast())
        MessageBox::warning(&window, tr("Open site"), sites.errorString());
    // Told when the user changes it; the one in use at start is no news.
    connect(&sites, &SiteStore::switched, this, [this](const QString& title) {
        window.statusBar()->showMessage(tr("Site in use: %1").arg(title), switchShownMs);
    });

    QMenu* siteMenu = window.findChild<QMenu*>(QStringLiteral("siteMenu"));
    // After the site's own entries.
    const auto addPlan = qScopeGuard([this, siteMenu, view = shown.view] {
        // Runs as the constructor returns, by the early return below or at its end. So the plan
        // works without a menu too, and with one its entries land under those added here.
        if (view)
            plans = new PlanActions(window, *view, sites.site(), siteMenu);
    });
    if (!siteMenu)
        return;
    // Each entry asks for a file, then hands its path on.
    using Ask = QString (*)(QWidget*, const QString&, const QString&, const QString&, QString*,
                            QFileDialog::Options);
    const auto entry = [this, siteMenu](const QString& text, const char* name, Ask ask,
                                        const QString& title, const QString& folder,
                                        const QString& filter,
                                        const std::function<void(const QString&)>& take) {
        QAction* action = siteMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        // Captured by value: the action fires long after the constructor has ended, when the
        // arguments of this call are gone.
        connect(action, &QAction::triggered, this, [this, ask, title, folder, filter, take] {
            // A cancelled dialog gives an empty path, and then nothing is done.
            const QString path = ask(&window, title, folder, filter, nullptr, {});
            if (!path.isEmpty())
                take(path);
        });
        return action;
    };
    // With the suffix .lsmsite the filter reads "Sites (*.lsmsite)".
    const QString siteFiles = tr("Sites (*%1)").arg(QLatin1String(SiteSchema::suffix));
    entry(tr("&New…"), "newSiteAct", &QFileDialog::getSaveFileName, tr("New site"),
          SiteStore::folder(), siteFiles,
          [this](const QString& path) { newSite(withSuffix(path)); });
    entry(tr("&Open…"), "openSiteAct", &QFileDialog::getOpenFileName, tr("Open site"),
          SiteStore::folder(), siteFiles, [this](const QString& path) { openSite(path); });
    entry(tr("&Save as…"), "saveSiteAsAct", &QFileDialog::getSaveFileName, tr("Save site as"),
          SiteStore::folder(), siteFiles,
          [this](const QString& path) { saveSiteAs(withSuffix(path)); });
    siteMenu->addSeparator();
    entry(tr("&Import names…"), "importNamesAct", &QFileDialog::getOpenFileName, tr("Import names"),
          QString(), tr("Names as CSV (*.csv);;All files (*)"),
          [this](const QString& path) { importNames(path); })
        ->setToolTip(tr("Names from a CSV file of lines address,name[,note]."));
}

QString SiteActions::withSuffix(QString path)
{
    // "plant" becomes "plant.lsmsite", while "plant.v2" stays as typed because "v2" already counts
    // as a suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(SiteSchema::suffix);
    return path;
}

bool SiteActions::told(bool ok, const QString& title)
{
    // The store keeps one error text and its next operation clears it, so the result has to be
    // told right after the call that gave it.
    if (!ok)
        MessageBox::warning(&window, title, sites.errorString());
    return ok;
}

bool SiteActions::chooseAtStart(const QString& siteFile)
{
    // A local file object tries the path out; the store opens it again later, from the setting
    // written below. An early return leaves that setting as it was.
    SiteFile site;
    const bool usable = QFileInfo::exists(siteFile) ? site.open(siteFile) : site.create(siteFile);
    if (!usable) {
        MessageBox::warning(nullptr, tr("Open site"), site.errorString());
        return false;
    }
    Settings::setIdentity();
    // Stored as an absolute path, so that a relative one from the command line still finds the
    // file when a later start has another working directory.
    Settings::setValue(Settings::Key::LastSite, QFileInfo(siteFile).absoluteFilePath());
    return true;
}

bool SiteActions::openSite(const QString& path)
{
    return told(sites.open(path), tr("Open site"));
}

bool SiteActions::newSite(const QString& path)
{
    return told(sites.create(path), tr("New site"));
}

bool SiteActions::saveSiteAs(const QString& path)
{
    return told(sites.saveAs(path), tr("Save site as"));
}

bool SiteActions::importNames(const QString& csvPath)
{
    if (!told(sites.importNames(csvPath), tr("Import names")))
        return false;
    // The count is the number of rows read from the file, so two rows for one address count as
    // two.
    window.statusBar()->showMessage(
        tr("Names imported into the site %1: %2").arg(sites.title()).arg(sites.importedCount()),
        switchShownMs);
    return true;
}

void SiteActions::askText(const QString& title, const QString& label, const QString& text,
                          int longest, const std::function<void(const QString&)>& take)
{
    QInputDialog dialog(&window);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    // The site would cut a longer text; the field stops the user there.
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMaxLength(longest);
    // An accepted empty text is passed on as well, which is how a name or note is removed;
    // cancelling leaves the old one.
    if (dialog.exec() == QDialog::Accepted)
        take(dialog.textValue());
}

void SiteActions::askName(int address)
{
    // The lambda may hold this reference because askText() calls it before returning.
    Site& site = sites.site();
    askText(tr("Name"), tr("Name of node %1 (empty for none):").arg(NodeText::address(address)),
            site.name(address), Site::maxNameLength,
            [&site, address](const QString& name) { site.setName(address, name); });
}

void SiteActions::askNote(int address)
{
    Site& site = sites.site();
    askText(tr("Note"), tr("Note on node %1 (empty for none):").arg(NodeText::address(address)),
            site.note(address), Site::maxNoteLength,
            [&site, address](const QString& note) { site.setNote(address, note); });
}
