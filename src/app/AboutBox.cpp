/*
 * Builds a message box on the stack with the logo, the version and the disclaimer, and hands it to
 * MessageBox::exec.
 */
#include "app/AboutBox.h"

#include "app/MessageBox.h"
#include "app/Version.h"

#include <QCoreApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>

namespace {
QString tr(const char* text)
{
    // The lookup context is fixed, as a free function has no class to supply one. Under another
    // context the translations would not be found and the English text would come back.
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

void showAboutBox()
{
    QMessageBox box;
    const QPixmap logo =
        QPixmap::fromImage(QImage(QStringLiteral(":/images/vantrel_logo_red.png")));
    // An image that cannot be loaded gives a null pixmap; the box then goes without a logo.
    if (!logo.isNull())
        box.setIconPixmap(logo);
    box.setWindowTitle(tr("About Lumenwick Sensor Monitor"));
    box.setTextFormat(Qt::RichText);
    // The version goes in after the lookup, so the translation key does not change with it.
    box.setText(
        tr("<font size=\"10\">Vantrel</font><br><br>"
           "<h3>Lumenwick Sensor Monitor Ver. %1</h3>"
           "<p>Vantrel developed this software for its customers. Vantrel supplies integrated "
           "radio transceiver chips for low-power wireless sensor networks. Please contact "
           "Vantrel or visit our web site for more information: "
           "<a href=\"https://www.vantrel.example/\">www.vantrel.example</a></p>"
           "<h3>Distribution and disclaimer.</h3>"
           "<p>This program is distributed as freeware (and giftware). It is provided \"as is\", "
           "without warranty of any kind. The author takes no responsibility or liability for "
           "any damage or loss of data caused by the use of this program.</p>"
           "<p>Vantrel and the Vantrel logo are trademarks of Vantrel. "
           "Copyright &copy; Vantrel. All rights reserved.</p>")
            .arg(QLatin1String(lsmVersion)));
    box.setStandardButtons(QMessageBox::Ok);
    MessageBox::exec(box);
}
