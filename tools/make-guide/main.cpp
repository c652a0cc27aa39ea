// Build-time tool: lays the user's guide (Qt rich text) out into an A4 PDF with a contents list,
// page footers and the figures it is given.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Page margins in millimetres; the footer sits inside the bottom margin.
constexpr qreal marginSide = 22.0;
constexpr qreal marginTop = 20.0;
constexpr qreal marginBottom = 24.0;
// Distance from the text area to the footer line, which therefore lies 16 mm above the page's
// edge.
constexpr qreal footerGap = 8.0;

struct Options
{
    QString source;
    QString output;
    QString footer;
    // Image name, as the guide's src attributes give it, to the file that holds the picture.
    QHash<QString, QString> images;
    // Placeholder name, without its braces, to the text that replaces it.
    QHash<QString, QString> defines;
};

// A chapter title as plain text, with its page counted from 1.
struct Heading
{
    QString text;
    int page = 0;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "make-guide: %s\n", qPrintable(message));
    return 1;
}

// Splits at the first equals sign: "a=b=c" gives key "a" and value "b=c". An empty value is
// accepted, an empty key is not. A repeated key replaces the earlier value.
bool splitPair(const QString &text, QHash<QString, QString> &into)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    into.insert(text.left(equals), text.mid(equals + 1));
    return true;
}

// Returns an empty string on success, otherwise the message to print. Each option takes exactly
// one value; a repeated --source, --output or --footer overrides the one before.
QString parseOptions(const QStringList &args, Options &options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(arg);
        // Steps over the value as well, so the loop moves two arguments at a time.
        const QString value = args.at(++i);
        if (arg == QLatin1String("--source"))
            options.source = value;
        else if (arg == QLatin1String("--output"))
            options.output = value;
        else if (arg == QLatin1String("--footer"))
            options.footer = value;
        else if (arg == QLatin1String("--image") && splitPair(value, options.images))
            continue;
        else if (arg == QLatin1String("--define") && splitPair(value, options.defines))
            continue;
        else
            return QStringLiteral("%1 %2: not understood").arg(arg, value);
    }
    if (options.source.isEmpty() || options.output.isEmpty())
        return QStringLiteral("usage: make-guide --source GUIDE.html --output GUIDE.pdf "
                              "[--footer TEXT] [--image NAME=FILE]... [--define KEY=VALUE]...");
    return {};
}

// A figure whose picture the build did not provide is left out whole, caption included, so the
// guide still builds when the program that renders it is not part of this build.
QString resolveFigures(QString html, const QHash<QString, QString> &images)
{
    // The lazy match ends a figure at the nearest closing marker, so figures cannot be nested. The
    // dot has to match line breaks because a figure spans several lines.
    static const QRegularExpression figure(
        QStringLiteral("<!--\\s*figure\\s+(\\S+)\\s*-->(.*?)<!--\\s*/figure\\s*-->"),
        QRegularExpression::DotMatchesEverythingOption);
    QString result;
    qsizetype last = 0;
    for (auto it = figure.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous figure and this one. The markers themselves are
        // dropped whether or not the figure is kept.
        result += html.mid(last, match.capturedStart() - last);
        if (images.contains(match.captured(1)))
            result += match.captured(2);
        last = match.capturedEnd();
    }
    return result + html.mid(last);
}

// Has to run after resolveFigures(), or images inside left-out figures would be reported as
// missing. Returns an empty string when each image it finds was given.
QString firstUnknownImage(const QString &html, const QHash<QString, QString> &images)
{
    static const QRegularExpression img(QStringLiteral("<img\\s[^>]*src=\"([^\"]+)\""));
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!images.contains(name))
            return name;
    }
    return {};
}

// Titles come out of the laid-out document as plain text, so "Q&A" must become "Q&amp;A" before it
// goes back into HTML.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString contentsTable(const QList<Heading> &headings)
{
    QString rows;
    for (const Heading &heading : headings) {
        rows += QStringLiteral("<tr><td class=\"toc\">%1</td><td class=\"toc\" align=\"right\">%2</td></tr>\n")
                    .arg(escaped(heading.text))
                    .arg(heading.page);
    }
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">\n%1</table>\n")
        .arg(rows);
}

// Lays the guide out with the PDF writer's own metrics, so that page breaks found here are those
// of the finished file. The writer and the images are held by reference and must outlive this
// object.
class GuideLayout
{
public:
    GuideLayout(QPdfWriter &writer, const QHash<QString, QImage> &images)
        : m_writer(writer), m_images(images)
    {
        m_font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
        m_font.setPointSizeF(10.5);
    }

    // Builds a fresh document on each call, as the contents list changes between passes. The font,
    // style sheet and images must be in place before setHtml(), which uses them while it reads the
    // text.
    std::unique_ptr<QTextDocument> layOut(const QString &html) const
    {
        auto doc = std::make_unique<QTextDocument>();
        // Text is measured at the writer's resolution, not the screen's, so the resolution must be
        // set before the first layout.
        doc->documentLayout()->setPaintDevice(&m_writer);
        doc->setDefaultFont(m_font);
        doc->setDefaultStyleSheet(QStringLiteral(
            "code, pre { font-family: 'Liberation Mono', 'DejaVu Sans Mono', monospace; }"));
        for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
            doc->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
        doc->setHtml(html);

        // Frame margins count in 96 dpi pixels and are scaled to the writer; the page size is
        // in the writer's own units.
        QTextFrameFormat frame = doc->rootFrame()->frameFormat();
        // The root frame's margins apply to each page, which is why the writer's own margins are
        // zero.
        frame.setLeftMargin(millimetres(marginSide));
        frame.setRightMargin(millimetres(marginSide));
        frame.setTopMargin(millimetres(marginTop));
        frame.setBottomMargin(millimetres(marginBottom));
        frame.setPadding(0);
        frame.setBorder(0);
        doc->rootFrame()->setFrameFormat(frame);
        // A page size with a real height is what makes the document break into pages.
        doc->setPageSize(pageSize());
        return doc;
    }

    // In dots of the writer: A4 at 600 dpi is about 4961 by 7016.
    QSizeF pageSize() const { return QSizeF(m_writer.width(), m_writer.height()); }

    // Lists the level 2 headings in document order, with the page each one starts on.
    QList<Heading> chapters(const QTextDocument &doc) const
    {
        QList<Heading> headings;
        const qreal pageHeight = pageSize().height();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() != 2)
                continue;
            const qreal top = doc.documentLayout()->blockBoundingRect(block).top();
            // Pages lie one below the other in document coordinates: with a page height of 7016, a
            // heading at 15000 gives 2.1, cut to 2, and so page 3.
            headings.append({ block.text().trimmed(), int(top / pageHeight) + 1 });
        }
        return headings;
    }

    // Converts at 96 dpi, whatever the writer's resolution: 22 mm gives about 83.
    static qreal millimetres(qreal mm) { return mm / 25.4 * 96.0; }

private:
    QPdfWriter &m_writer;
    const QHash<QString, QImage> &m_images;
    QFont m_font;
};

// Expects the painter's origin at the top left of the current page, so it is called after the
// page's translation has been undone. Unlike the frame margins, lengths here are in the writer's
// dots, about 23.6 to the millimetre at 600 dpi.
void drawFooter(QPainter &painter, const QPdfWriter &writer, const QString &text, int page, int pages)
{
    const qreal perMm = writer.resolution() / 25.4;
    const qreal left = marginSide * perMm;
    const qreal right = writer.width() - marginSide * perMm;
    const qreal top = writer.height() - (marginBottom - footerGap) * perMm;

    painter.save();
    painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 0.25 * perMm));
    painter.drawLine(QPointF(left, top), QPointF(right, top));
    QFont font({ QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    font.setPointSizeF(8.5);
    painter.setFont(font);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    // The text starts 1.5 mm below the line. Both texts share this band, one aligned left and the
    // other right.
    const QRectF band(left, top + 1.5 * perMm, right - left, 6 * perMm);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignTop, text);
    painter.drawText(band, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    painter.restore();
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts need a GUI application; the build has no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    Options options;
    if (const QString error = parseOptions(app.arguments().mid(1), options); !error.isEmpty())
        return fail(error);

    QFile sourceFile(options.source);
    if (!sourceFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(options.source, sourceFile.errorString()));
    QString html = QString::fromUtf8(sourceFile.readAll());

    // Values go in as HTML, not escaped, and before the figures are resolved, so a value may
    // contain markup or a figure marker. The hash has no fixed order, so no value should rely on
    // another placeholder being replaced after it.
    for (auto it = options.defines.cbegin(); it != options.defines.cend(); ++it)
        html.replace(QStringLiteral("{{%1}}").arg(it.key()), it.value());
    html = resolveFigures(html, options.images);
    if (const QString unknown = firstUnknownImage(html, options.images); !unknown.isEmpty())
        return fail(QStringLiteral("%1: the guide shows this image but it was not given").arg(unknown));

    QHash<QString, QImage> images;
    // Each image given must be readable, even one the guide does not show.
    for (auto it = options.images.cbegin(); it != options.images.cend(); ++it) {
        const QImage image(it.value());
        if (image.isNull())
            return fail(QStringLiteral("%1: not a readable image").arg(it.value()));
        images.insert(it.key(), image);
    }

    QPdfWriter writer(options.output);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // No margins here, so width() and height() cover the whole sheet and the footer can be drawn
    // inside the bottom margin.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(600);
    writer.setTitle(options.footer);
    writer.setCreator(QStringLiteral("make-guide"));

    GuideLayout layout(writer, images);
    static const QRegularExpression contentsMark(QStringLiteral("<!--\\s*contents\\s*-->"));
    const bool hasContents = html.contains(contentsMark);

    // The contents list takes room itself: lay out until the page numbers it shows settle.
    QList<Heading> headings = layout.chapters(*layout.layOut(html));
    std::unique_ptr<QTextDocument> doc;
    // If the contents list pushes chapters from pages 2 and 5 to 3 and 6, the first pass finds the
    // change, the second prints 3 and 6, finds the same and stops. After four passes the last
    // layout is used as it stands.
    for (int pass = 0; pass < 4; ++pass) {
        QString laidOut = html;
        laidOut.replace(contentsMark, hasContents ? contentsTable(headings) : QString());
        doc = layout.layOut(laidOut);
        const QList<Heading> found = layout.chapters(*doc);
        // Only page numbers are compared, along with the number of headings, since the titles do
        // not change between passes.
        const bool settled = std::equal(found.cbegin(), found.cend(), headings.cbegin(), headings.cend(),
            [](const Heading &a, const Heading &b) { return a.page == b.page; });
        headings = found;
        if (settled)
            break;
    }

    QPainter painter;
    if (!painter.begin(&writer))
        return fail(QStringLiteral("%1: cannot be written").arg(options.output));
    const QSizeF page = layout.pageSize();
    const int pages = doc->pageCount();
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so a new one is begun only from the second
        // on.
        if (i > 0)
            writer.newPage();
        painter.save();
        // Moves the document up by the pages already drawn, so that page i lands on the sheet; the
        // rectangle then limits drawing to that page.
        painter.translate(0, -i * page.height());
        doc->drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
        // The title page carries no footer.
        if (i > 0)
            drawFooter(painter, writer, options.footer, i + 1, pages);
    }
    // Ending the painter completes the PDF, so a failure here also means there is no usable
    // output.
    if (!painter.end())
        return fail(QStringLiteral("%1: cannot be written").arg(options.output));
    return 0;
}
