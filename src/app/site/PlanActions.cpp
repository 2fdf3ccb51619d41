/*
 * Connects the floor plan's menu entries and the view's plan mode with the site that holds the
 * plan. An edit, whether from a menu or from dragging, hands a whole FloorPlan to Site::setPlan()
 * rather than changing the site's plan in place. Signals from the site and the plan mode lead back
 * to showState(), which sets what is enabled and checked from what those two hold. Both the toggle
 * and the site menu may be absent, and the rest works without them.
 */
#include "app/site/PlanActions.h"

#include "app/MessageBox.h"
#include "model/Settings.h"
#include "view/NetworkView.h"
#include "view/PlanImage.h"
#include "view/PlanMode.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>

namespace {
// Long enough to read what became of the picture.
constexpr int toldMs = 8000;
} // namespace

PlanActions::PlanActions(QMainWindow& mainWindow, NetworkView& networkView, Site& names,
                         QMenu* siteMenu)
    : QObject(&mainWindow), window(mainWindow), view(networkView), site(names)
{
    PlanMode* plan = view.plan();
    connect(plan, &PlanMode::placed, &site, &Site::setPlanPlace);
    connect(plan, &PlanMode::moved, this, [this](QPointF origin) {
        // Only the origin is new; picture, scale and dimming come along in the copy.
        FloorPlan moved = site.plan();
        moved.origin = origin;
        site.setPlan(moved);
    });
    connect(plan, &PlanMode::pictureFailed, this, [this](const QString& reason) {
        window.statusBar()->showMessage(
            tr("The floor plan of the site %1 cannot be shown: %2.").arg(site.title(), reason));
    });
    toggle = window.findChild<QAction*>(QStringLiteral("planAct"));
    if (toggle) {
        // On toggled rather than triggered, so that takePicture() switching it on by code also
        // stores the choice and tells the plan mode.
        connect(toggle, &QAction::toggled, this, [plan](bool on) {
            Settings::setValue(Settings::Key::ShowPlan, on);
            plan->setWanted(on);
        });
    }
    connect(plan, &PlanMode::shownChanged, this, &PlanActions::showState);
    connect(&site, &Site::planEdited, this, &PlanActions::showState);
    connect(&site, &Site::replaced, this, &PlanActions::showState);

    if (siteMenu) {
        siteMenu->addSeparator();
        // Adds one menu entry under an object name by which it can be found, and returns it so
        // that the caller can add a tooltip or keep it.
        const auto entry = [this, siteMenu](const QString& text, const char* name, auto run) {
            QAction* action = siteMenu->addAction(text);
            action->setObjectName(QLatin1String(name));
            connect(action, &QAction::triggered, this, run);
            return action;
        };
        entry(tr("Floor &plan…"), "floorPlanAct", [this] {
            const QString path = QFileDialog::getOpenFileName(
                &window, tr("Floor plan"), QString(),
                tr("Pictures (*.png *.jpg *.jpeg *.svg);;All files (*)"));
            if (!path.isEmpty())
                takePicture(path);
        })->setToolTip(tr("A PNG, JPEG or SVG picture of the site, drawn under the map."));
        // The entries that need a plan, which showState() disables when there is none. The one
        // that takes a picture is left out, since it must work without a plan.
        planEntries = {
            entry(tr("Fit plan to the view"), "fitPlanAct", [this] { fitPlan(); }),
            entry(tr("Plan larger"), "planLargerAct", [this] { scalePlan(scaleStep); }),
            entry(tr("Plan smaller"), "planSmallerAct", [this] { scalePlan(1 / scaleStep); }),
        };
        QMenu* dimMenu = siteMenu->addMenu(tr("Dim plan"));
        planEntries.append(dimMenu->menuAction());
        // An action group is exclusive by default, so picking one level unchecks the others.
        auto* group = new QActionGroup(dimMenu);
        const std::pair<QString, qreal> levels[] = {{tr("Not dimmed"), 0},
                                                    {tr("A quarter"), 0.25},
                                                    {tr("Half"), 0.5},
                                                    {tr("Three quarters"), 0.75}};
        for (const auto& [text, level] : levels) {
            QAction* action = dimMenu->addAction(text);
            action->setCheckable(true);
            action->setData(level);
            group->addAction(action);
            // On triggered, which setChecked() does not emit, so showState() can check a level
            // without calling setDim() again. The level is captured by a copy of its own because
            // C++17 does not let a lambda capture a structured binding by name.
            connect(action, &QAction::triggered, this, [this, level = level] { setDim(level); });
            dims.append(action);
        }
        planEntries.append(
            entry(tr("Remove floor plan"), "removePlanAct", [this] { removePlan(); }));
    }
    // Comes after the connections above, so a change it causes is already followed. The call below
    // then sets the entries even if nothing changed.
    plan->setWanted(Settings::showPlan());
    showState();
}

void PlanActions::showState()
{
    const PlanMode* plan = view.plan();
    const bool has = plan->hasPlan();
    if (toggle) {
        // What the site allows is no choice of the user's: not kept.
        const QSignalBlocker quiet(toggle);
        toggle->setEnabled(has);
        toggle->setChecked(plan->isOn());
        toggle->setToolTip(has ? tr("Show the nodes on the site's floor plan, or the tree. (F10)")
                               : tr("This site has no floor plan yet: File > Site > Floor plan… "
                                    "takes one. (F10)"));
    }
    for (QAction* entry : std::as_const(planEntries))
        entry->setEnabled(has);
    // qFuzzyCompare() compares relative to the size of the numbers and does not work against 0, so
    // both sides are raised by 1: "Not dimmed" is compared as 1 with 1. A dim of 0.3 matches no
    // level.
    for (QAction* dim : std::as_const(dims))
        dim->setChecked(qFuzzyCompare(1 + dim->data().toReal(), 1 + site.plan().dim));
}

bool PlanActions::readPicture(const QString& path, FloorPlan& plan, QString& error)
{
    const auto refuse = [&](const QString& reason) {
        error = tr("Cannot use %1 as a floor plan: %2.").arg(path, reason);
        return false;
    };
    // Fills in only the format and the image. A refusal can leave the plan half changed, so
    // callers should pass a copy, as takePicture() does.
    plan.format = PlanImage::formatOf(path);
    if (plan.format.isEmpty())
        return refuse(tr("it is not a PNG, JPEG or SVG picture"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    if (file.size() > largestFile)
        return refuse(tr("it is larger than 64 MiB"));
    // One byte more than allowed is asked for, so a file that yields more than size() reported is
    // still caught below without being read to its end.
    plan.image = file.read(largestFile + 1);
    if (plan.image.size() > largestFile)
        return refuse(tr("it is larger than 64 MiB"));
    if (const QString fault = PlanImage::fault(plan.image, plan.format); !fault.isEmpty())
        return refuse(fault);
    return true;
}

bool PlanActions::takePicture(const QString& path)
{
    // Starts from the present plan, so whatever neither readPicture() nor fittedToView() changes
    // is carried over to the new picture.
    FloorPlan plan = site.plan();
    QString error;
    if (!readPicture(path, plan, error)) {
        MessageBox::warning(&window, tr("Floor plan"), error);
        return false;
    }
    // The plan is set before the mode is switched on, so that there is a picture to show by then.
    site.setPlan(view.plan()->fittedToView(plan));
    // Checking the toggle runs its handler, which stores the choice and calls setWanted(). If it
    // is already checked, or there is none, no signal would come, so the plan mode is told
    // directly.
    if (toggle && !toggle->isChecked())
        toggle->setChecked(true);
    else
        view.plan()->setWanted(true);
    window.statusBar()->showMessage(
        tr("Floor plan of the site %1: %2").arg(site.title(), QFileInfo(path).fileName()), toldMs);
    return true;
}

void PlanActions::fitPlan()
{
    if (!site.plan().isEmpty())
        site.setPlan(view.plan()->fittedToView(site.plan()));
}

void PlanActions::scalePlan(qreal factor)
{
    FloorPlan plan = site.plan();
    if (plan.isEmpty())
        return;
    // About the plan's middle, as the user sees it.
    const QPointF middle = plan.toMap(view.plan()->image()->boundingRect().center());
    // At a limit the clamp leaves the scale as it is; the middle then does not move and the origin
    // stays too.
    plan.scale = std::clamp(plan.scale * factor, FloorPlan::smallestScale, FloorPlan::largestScale);
    // Scaling moves the middle, and the origin takes back the difference: a middle at x 100 before
    // and 110 after shifts the origin by -10.
    plan.origin += middle - plan.toMap(view.plan()->image()->boundingRect().center());
    site.setPlan(plan);
}

void PlanActions::setDim(qreal dim)
{
    FloorPlan plan = site.plan();
    if (plan.isEmpty())
        return;
    plan.dim = std::clamp<qreal>(dim, 0, 1);
    site.setPlan(plan);
}

void PlanActions::removePlan()
{
    // An empty FloorPlan stands for no plan, so its place, scale and dimming go with the picture.
    site.setPlan(FloorPlan());
}
