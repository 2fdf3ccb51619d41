// Names one node after another in the site named on the command line, each
// name written as the user's edit is, and prints each address once its name
// is written; runs until it is killed.

#include "model/Site.h"
#include "store/SiteFile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SiteFile file;
    if (!file.open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    Site site;
    for (int address = 1;; address = address % Site::largestAddress + 1) {
        site.setName(address, QStringLiteral("Node %1 of a long row of names").arg(address));
        if (!file.write(site, {address})) {
            std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
            return 1;
        }
        std::printf("%d\n", address);
        std::fflush(stdout);
    }
}
