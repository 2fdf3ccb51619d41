// lsm-guide-pdf: turns the user's guide, written in Markdown, into the PDF that
// the monitor's Help action opens. Qt's own text and PDF classes only.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <cstdio>

namespace {
// Widest picture, in the document's 96-per-inch units: an A4 page less the
// 2 cm margins that QTextDocument::print() keeps leaves about 640.
constexpr qreal maxImageWidth = 600.0;

// Shrinks every picture to the text width and puts each on its own centred line.
bool fitImages(QTextDocument& document, const QUrl& base, QString* missing)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool onlyImages = true;
        bool hasImage = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) {
                onlyImages = onlyImages && fragment.text().trimmed().isEmpty();
                continue;
            }
            hasImage = true;
            QTextImageFormat image = format.toImageFormat();
            const QString path = base.resolved(QUrl(image.name())).toLocalFile();
            const QImage picture(path);
            if (picture.isNull()) {
                *missing = path;
                return false;
            }
            // Printing lays out a copy of the document, which keeps the resources
            // but cannot load them again from a relative name.
            document.addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
            const qreal width = qMin<qreal>(picture.width(), maxImageWidth);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
        if (hasImage && onlyImages) {
            QTextBlockFormat centred = block.blockFormat();
            centred.setAlignment(Qt::AlignHCenter);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(centred);
        }
    }
    return true;
}
// Markdown tables come out cramped and doubly ruled; give them air and one rule.
void styleTables(QTextFrame* frame)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setCellPadding(3);
            format.setCellSpacing(0);
            format.setBorderCollapse(true);
            format.setBorder(0.5);
            format.setBorderBrush(Qt::gray);
            format.setTopMargin(4);
            format.setBottomMargin(10);
            table->setFormat(format);
        }
        styleTables(child);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Runs during the build, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s GUIDE.md OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], qPrintable(input));
        return 1;
    }
    QTextDocument document;
    const QUrl base = QUrl::fromLocalFile(QFileInfo(input).absolutePath() + QLatin1Char('/'));
    document.setBaseUrl(base);
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 10));
    document.setMarkdown(QString::fromUtf8(file.readAll()), QTextDocument::MarkdownDialectGitHub);
    QString missing;
    if (!fitImages(document, base, &missing)) {
        std::fprintf(stderr, "%s: picture %s is missing or unreadable\n", argv[0],
                     qPrintable(missing));
        return 1;
    }

    styleTables(document.rootFrame());

    QPdfWriter writer(output);
    writer.setTitle(document.begin().text());
    writer.setCreator(QStringLiteral("lsm-guide-pdf"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    document.print(&writer);
    if (!QFileInfo(output).exists() || QFileInfo(output).size() == 0) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], qPrintable(output));
        return 1;
    }
    return 0;
}
