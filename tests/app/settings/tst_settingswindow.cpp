/*
 * Tests the settings window as a user meets it: its fixed layout, the values it shows, and what OK
 * and Cancel do to the store. Options are set up and read back through QSettings, while the
 * widgets are reached by object name. OK either stores everything and closes, or shows one
 * message, stores nothing and stays open. Message boxes are read from the history that MessageBox
 * keeps, and FakePage stands in for an added page that may object. init() renews the store and
 * clears that history before each row.
 */
#include "app/MessageBox.h"
#include "app/settings/SettingsPage.h"
#include "app/settings/SettingsWindow.h"
#include "support/TestSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {
// A page that stores one value and may refuse it.
class FakePage : public SettingsPage
{
public:
    // An empty refusal means the page accepts its values. Inside the initializer the name in
    // std::move() is the parameter, not the member.
    explicit FakePage(QString refusal) : refusal(std::move(refusal)) {}
    QString title() const override { return QStringLiteral("Fake"); }
    // Counted so that a test can tell how often the window loads a page.
    void load() override { ++loads; }
    QString problem() override { return refusal; }
    // Leaves a mark in the store, which shows whether the window got as far as saving this page.
    void save() override { QSettings().setValue(QStringLiteral("fake"), true); }

    QString refusal;
    int loads = 0;
};
} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // The tests go on right after the click on OK, so a box must not wait for a person to close
    // it. The answer is set once, before the first test.
    void initTestCase() { MessageBox::setAnswer(QMessageBox::Ok); }
    void init()
    {
        store = std::make_unique<TestSettings>();
        // The history is shared by all tests, so boxes from an earlier row would upset the counts.
        MessageBox::clearHistory();
    }
    void cleanup() { store.reset(); }

    void form_data();
    void form();
    void textsFitTheirWidgets_data();
    void textsFitTheirWidgets();
    void defaultsWhenNothingStored();
    void showsStoredOptions();
    void acceptsIntervalInRange_data();
    void acceptsIntervalInRange();
    void refusesIntervalOutOfRange_data();
    void refusesIntervalOutOfRange();
    void cancelStoresNothing();
    void pagesStoreOnlyWhenAllAreFine_data();
    void pagesStoreOnlyWhenAllAreFine();

private:
    static QLineEdit* interval(SettingsWindow& dialog)
    {
        return dialog.findChild<QLineEdit*>(QStringLiteral("edtTimeInterval"));
    }
    static QCheckBox* arrange(SettingsWindow& dialog)
    {
        return dialog.findChild<QCheckBox*>(QStringLiteral("arrangeTree"));
    }
    static QRadioButton* radio(SettingsWindow& dialog, const char* name)
    {
        return dialog.findChild<QRadioButton*>(QLatin1String(name));
    }
    // Presses the real button, found by its role and not by its text, so the window's own handling
    // runs. It has finished when this returns, unless it defers work to the event loop.
    static void clickOk(SettingsWindow& dialog)
    {
        auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    std::unique_ptr<TestSettings> store;
};

void TestSettingsWindow::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    // Relative to the parent named in the column before, not to the window.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QString>("text");

    // Point size 0: the widget inherits its parent's font.
    QTest::newRow("groupBox") << "groupBox"
                              << "generalPage" << QRect(10, 10, 321, 101) << 9 << "Settings";
    QTest::newRow("label") << "label"
                           << "groupBox" << QRect(20, 60, 183, 20) << 10
                           << "Time interval for Node removal:";
    QTest::newRow("radioCelsius") << "radioCelsius"
                                  << "groupBox" << QRect(160, 30, 61, 19) << 0 << "Celsius";
    QTest::newRow("radioFahrenheit") << "radioFahrenheit"
                                     << "groupBox" << QRect(230, 30, 81, 19) << 0 << "Fahrenheit";
    QTest::newRow("label_5") << "label_5"
                             << "groupBox" << QRect(20, 30, 101, 16) << 0 << "Temperature Unit:";
    // Lies between its neighbours: the label ends at 20 + 183 = 203, this field spans 211 to 272,
    // and the unit starts at 280.
    QTest::newRow("edtTimeInterval") << "edtTimeInterval"
                                     << "groupBox" << QRect(211, 60, 61, 21) << 0 << "20";
    QTest::newRow("label_2") << "label_2"
                             << "groupBox" << QRect(280, 63, 46, 14) << 0 << "Sec.";
    QTest::newRow("arrangeTree") << "arrangeTree"
                                 << "generalPage" << QRect(20, 118, 301, 22) << 10
                                 << "Arrange the tree automatically";
}

void TestSettingsWindow::form()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(int, pointSize);
    QFETCH(QString, text);

    SettingsWindow dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("SettingsWindow"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
    // Layouts settle sizes when the window is shown; before that, the page's width and height
    // would not be final.
    dialog.show();
    auto* page = dialog.findChild<QWidget*>(QStringLiteral("generalPage"));
    QVERIFY(page);
    // The fixed form must not be squeezed by the tabs around it.
    QVERIFY(page->width() >= 340 && page->height() >= 148);

    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
    // For radioCelsius the size is 0, so its parent's font counts: the group box, which its own
    // row holds to 9.
    const int expectedSize = pointSize ? pointSize : widget->parentWidget()->font().pointSize();
    QCOMPARE(widget->font().pointSize(), expectedSize);

    // Each kind of widget keeps its text under another name. The QAbstractButton branch covers
    // both the radio buttons and the check box.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
}

void TestSettingsWindow::defaultsWhenNothingStored()
{
    SettingsWindow dialog;
    QCOMPARE(interval(dialog)->text(), QStringLiteral("20"));
    QCOMPARE(interval(dialog)->alignment(), Qt::AlignCenter);
    QVERIFY(radio(dialog, "radioCelsius")->isChecked());
    QVERIFY(!radio(dialog, "radioFahrenheit")->isChecked());
    QVERIFY(arrange(dialog)->isChecked());
    // The blank at the end is part of the expected text.
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_5"))->toolTip(),
             QStringLiteral("Temperature will be displayed in the chosen unit. "));
}

void TestSettingsWindow::showsStoredOptions()
{
    {
        // The block ends this object before the window is built, so its changes are handed on
        // before anything reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("NodeTimeout"), 45);
        // One flag drives both radio buttons: false has to select Fahrenheit and clear Celsius.
        settings.setValue(QStringLiteral("TempInCelsius"), false);
        settings.setValue(QStringLiteral("ArrangeTree"), false);
    }
    SettingsWindow dialog;
    QVERIFY(!arrange(dialog)->isChecked());
    QCOMPARE(interval(dialog)->text(), QStringLiteral("45"));
    QVERIFY(radio(dialog, "radioFahrenheit")->isChecked());
    QVERIFY(!radio(dialog, "radioCelsius")->isChecked());
}

void TestSettingsWindow::acceptsIntervalInRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("chooseFahrenheit");

    // The two rows are the ends of the range, 1 and 180, which both still count as valid. The
    // first also changes the other options, the second leaves them at their defaults.
    QTest::newRow("lowest") << "1" << 1 << true;
    QTest::newRow("highest") << "180" << 180 << false;
}

void TestSettingsWindow::acceptsIntervalInRange()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    QFETCH(bool, chooseFahrenheit);

    SettingsWindow dialog;
    dialog.show();
    if (chooseFahrenheit) {
        QTest::mouseClick(radio(dialog, "radioFahrenheit"), Qt::LeftButton);
        // Ticked off with the other change, left as it is in the other row.
        arrange(dialog)->click();
    }
    interval(dialog)->setText(text);
    clickOk(dialog);

    QVERIFY(MessageBox::history().isEmpty());
    QVERIFY(!dialog.isVisible());
    // Zero is QDialog::Rejected, the same result as after Cancel. Code that opens the window
    // cannot tell from it whether options were stored.
    QCOMPARE(dialog.result(), 0);
    QSettings settings;
    // The type is checked as well, because a stored text "180" would pass toInt() just the same.
    QCOMPARE(settings.value(QStringLiteral("NodeTimeout")).typeId(), QMetaType::Int);
    QCOMPARE(settings.value(QStringLiteral("NodeTimeout")).toInt(), stored);
    QCOMPARE(settings.value(QStringLiteral("TempInCelsius")).typeId(), QMetaType::Bool);
    // The flag is the opposite of the column: choosing Fahrenheit stores false.
    QCOMPARE(settings.value(QStringLiteral("TempInCelsius")).toBool(), !chooseFahrenheit);
    QCOMPARE(settings.value(QStringLiteral("ArrangeTree")).toBool(), !chooseFahrenheit);
}

void TestSettingsWindow::refusesIntervalOutOfRange_data()
{
    QTest::addColumn<QString>("text");

    // 0 and 181 lie one step outside either end of the range; the last two rows are not numbers at
    // all.
    QTest::newRow("zero") << "0";
    QTest::newRow("above range") << "181";
    QTest::newRow("negative") << "-5";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("empty") << "";
}

void TestSettingsWindow::refusesIntervalOutOfRange()
{
    QFETCH(QString, text);

    SettingsWindow dialog;
    dialog.show();
    // A valid change goes along with the bad interval, and it must not be stored on its own.
    QTest::mouseClick(radio(dialog, "radioFahrenheit"), Qt::LeftButton);
    // setText() also takes text that a validator would stop from being typed, so the check made on
    // OK is what counts here.
    interval(dialog)->setText(text);
    // Focus starts elsewhere, so the field has to be given it on refusal.
    radio(dialog, "radioCelsius")->setFocus();
    clickOk(dialog);

    // Exactly one box: a refusal is told once, and the call to first() below needs an entry.
    QCOMPARE(MessageBox::history().size(), 1);
    const MessageBox::Shown& box = MessageBox::history().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Invalid timer interval"));
    QCOMPARE(box.text,
             QStringLiteral("The timer interval should be in the range of 1-180 seconds."));
    QCOMPARE(box.parent, nullptr);

    QVERIFY(dialog.isVisible());
    // focusWidget() names the child that last took the focus within the window, so this holds even
    // if the window is not the active one.
    QCOMPARE(dialog.focusWidget(), interval(dialog));
    QSettings settings;
    // Asks for the key and not its value, since a missing key would read as a default and hide the
    // difference.
    QVERIFY(!settings.contains(QStringLiteral("NodeTimeout")));
    QVERIFY(!settings.contains(QStringLiteral("TempInCelsius")));
    QVERIFY(!settings.contains(QStringLiteral("ArrangeTree")));
}

void TestSettingsWindow::cancelStoresNothing()
{
    SettingsWindow dialog;
    dialog.show();
    QTest::mouseClick(radio(dialog, "radioFahrenheit"), Qt::LeftButton);
    // 7 is a valid interval, so only Cancel can be what keeps it out of the store.
    interval(dialog)->setText(QStringLiteral("7"));
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    // Stricter than checking single keys: opening the window must not write defaults either.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestSettingsWindow::textsFitTheirWidgets_data()
{
    QTest::addColumn<QString>("name");
    // The widget's name doubles as the row's name, so a failure says at once which text is too
    // wide.
    for (const char* name :
         {"label", "label_5", "label_2", "radioCelsius", "radioFahrenheit", "arrangeTree"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The form has fixed geometries: a text wider than its widget is cut off.
void TestSettingsWindow::textsFitTheirWidgets()
{
    QFETCH(QString, name);
    SettingsWindow dialog;
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    // Good enough for the labels. Buttons get their own sum below, as a style may add margins to
    // their hint that the text does not need.
    int needed = widget->sizeHint().width();
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        const QStyle* style = box->style();
        // The least width that shows the whole text: the tick box, the gap beside it, and the text
        // in the widget's own font.
        needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                 style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                 box->fontMetrics().horizontalAdvance(box->text());
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        // Indicator, spacing and text; the focus frame may overlap the edge.
        const QStyle* style = radio->style();
        needed = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                 style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
                 radio->fontMetrics().horizontalAdvance(radio->text());
    }
    // An exact fit passes. A text of 50 pixels in label_2, which is 46 wide, would fail with
    // "needs 50 of 46 pixels".
    QVERIFY2(needed <= widget->width(),
             qPrintable(QStringLiteral("needs %1 of %2 pixels").arg(needed).arg(widget->width())));
}

void TestSettingsWindow::pagesStoreOnlyWhenAllAreFine_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("stored");
    // A null QString is empty, so the page has no objection and both keys are expected in the
    // store.
    QTest::newRow("fine") << QString() << true;
    QTest::newRow("refused") << QStringLiteral("The topic root may not hold '#'.") << false;
}

// A page that refuses its values keeps the general options from being stored
// too, and shows why on its own tab.
void TestSettingsWindow::pagesStoreOnlyWhenAllAreFine()
{
    QFETCH(QString, refusal);
    QFETCH(bool, stored);
    SettingsWindow dialog;
    // Not deleted here: the page ends up in the window's QTabWidget, which owns its pages.
    auto* page = new FakePage(refusal);
    dialog.addPage(page);
    // addPage() loads the page itself, exactly once and before the window is shown.
    QCOMPARE(page->loads, 1);
    dialog.show();
    // 33 is in range, so in the refused row only the added page can stop the store.
    interval(dialog)->setText(QStringLiteral("33"));
    clickOk(dialog);

    // Both keys share one expectation: either the page and the general options are stored, or
    // neither is. Storing one before asking the other would fail in the refused row.
    QCOMPARE(QSettings().contains(QStringLiteral("fake")), stored);
    QCOMPARE(QSettings().contains(QStringLiteral("NodeTimeout")), stored);
    QCOMPARE(dialog.isVisible(), !stored);
    QCOMPARE(MessageBox::history().size(), stored ? 0 : 1);
    if (!stored) {
        // The page's own words reach the user unchanged.
        QCOMPARE(MessageBox::history().constFirst().text, refusal);
        QCOMPARE(dialog.findChild<QTabWidget*>()->currentWidget(), page);
    }
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
