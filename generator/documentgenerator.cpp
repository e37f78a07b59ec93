// The page writer: asks before replacing a page, reads the template, and writes the expanded
// page through a save file.

#include "documentgenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace mixscribe {

namespace {

const QLatin1StringView PlainTextSuffix(".txt");
const QLatin1StringView OverwriteTitle("Overwrite file?");
const QLatin1StringView OverwriteTextStart("The file ");
const QLatin1StringView OverwriteTextEnd(" already exists.  Do you want to overwrite it?");
const char LineEnd[] = "\r\n";

GenerateResult Failure(const QString &path, const QString &what)
{
    GenerateResult result;
    result.status = GenerateResult::Failed;
    result.message = QDir::toNativeSeparators(path) + QStringLiteral(": ") + what;
    return result;
}

// `part` as ExpandTemplate names it; empty for the page as a whole.
QString TooLargeText(const QString &part)
{
    const QString bound = part.isEmpty()
        ? QStringLiteral("%1 million characters in all").arg(MaxPageCharacters / 1000000)
        : QStringLiteral("%1 million characters for %2").arg(MaxHeldCharacters / 1000000).arg(part);
    return QStringLiteral("cannot write the page: it would exceed %1 (names or notes in the "
                          "project may hold template tokens, which are expanded again)")
        .arg(bound);
}

} // namespace

DisplayPreferences &Preferences()
{
    static DisplayPreferences prefs;
    return prefs;
}

ValueEscaping EscapingForTemplate(const QString &templatePath)
{
    return templatePath.endsWith(PlainTextSuffix, Qt::CaseInsensitive) ? ValueEscaping::None
                                                                       : ValueEscaping::Html;
}

OverwriteQuestion OverwriteQuestionFor(const QString &path)
{
    return { OverwriteTitle, OverwriteTextStart + path + OverwriteTextEnd };
}

GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now)
{
    return GeneratePage(outputPath, templatePath, host,
        [&](const QString &templateText, const PageSink &sink, QString *tooLargePart) {
            return ExpandTemplate(
                model, templateText, outputPath, templatePath, prefs, now, sink, tooLargePart);
        });
}

GenerateResult GeneratePage(const QString &outputPath, const QString &templatePath,
    GeneratorHost &host, const PageExpansion &expand)
{
    // Any existing file is asked about, hidden ones too: replacing it unasked would lose it.
    const QFileInfo outputInfo(outputPath);
    if (outputInfo.exists() && !outputInfo.isDir()) {
        const OverwriteQuestion question = OverwriteQuestionFor(outputPath);
        if (!host.ConfirmOverwrite(outputPath, question.title, question.text)) {
            GenerateResult result;
            result.status = GenerateResult::Cancelled;
            result.message = QDir::toNativeSeparators(outputPath)
                + QStringLiteral(": the file already exists and was not replaced");
            return result;
        }
    }

    if (QFileInfo(templatePath).isDir())
        return Failure(templatePath, QStringLiteral("cannot read the template: it is a folder"));
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly))
        return Failure(templatePath,
            QStringLiteral("cannot read the template: ") + templateFile.errorString());
    // A template is a page's worth of markup; one larger than the text a page may hold at once
    // is refused before it is read in, also when it comes through a pipe with no size.
    const auto tooLarge = [&] {
        return Failure(templatePath,
            QStringLiteral("cannot read the template: it is larger than %1 bytes")
                .arg(MaxHeldCharacters));
    };
    if (templateFile.size() > MaxHeldCharacters)
        return tooLarge();
    const QByteArray templateBytes = templateFile.isSequential()
        ? templateFile.read(MaxHeldCharacters + 1)
        : templateFile.readAll();
    if (templateBytes.size() > MaxHeldCharacters)
        return tooLarge();
    if (templateFile.error() != QFileDevice::NoError)
        return Failure(templatePath,
            QStringLiteral("cannot read the template: ") + templateFile.errorString());
    if (templateBytes.isEmpty())
        return Failure(templatePath, QStringLiteral("the template is empty"));
    templateFile.close();
    QStringDecoder decoder(PageEncoding);
    const QString templateText = decoder(templateBytes);

    // A device or a pipe (/dev/full, /dev/stdout) can only be written, not replaced: the rename
    // that replaces a file would put a regular file in place of the device node itself.
    const bool device = outputInfo.exists() && !outputInfo.isFile() && !outputInfo.isDir();
    QSaveFile saveFile(outputPath);
    QFile deviceFile(outputPath);
    QFileDevice &output = device ? static_cast<QFileDevice &>(deviceFile) : saveFile;
    if (!output.open(QIODevice::WriteOnly))
        return Failure(
            outputPath, QStringLiteral("cannot write the page: ") + output.errorString());
    // The page goes to the hidden new file piece by piece as it is expanded; only the commit
    // makes it the output file, so a failure at any point leaves an existing file untouched.
    QStringEncoder encoder(PageEncoding);
    QByteArray bytes;
    const auto write = [&](QStringView piece) {
        const qsizetype need = encoder.requiredSpace(piece.size());
        if (bytes.size() < need)
            bytes.resize(need);
        const char *end = encoder.appendToBuffer(bytes.data(), piece);
        const qsizetype size = end - bytes.constData();
        return output.write(bytes.constData(), size) == size;
    };
    QString tooLargePart;
    const ExpandStatus status = expand(templateText, write, &tooLargePart);
    if (status == ExpandStatus::TooLarge) {
        if (!device)
            saveFile.cancelWriting();
        return Failure(outputPath, TooLargeText(tooLargePart));
    }
    if (status != ExpandStatus::Done || output.write(LineEnd, 2) != 2) {
        const QString reason = output.errorString();
        if (!device)
            saveFile.cancelWriting();
        return Failure(outputPath, QStringLiteral("cannot write the page: ") + reason);
    }
    if (device ? !deviceFile.flush() : !saveFile.commit())
        return Failure(
            outputPath, QStringLiteral("cannot write the page: ") + output.errorString());

    host.ShowDocument(outputPath);
    return GenerateResult();
}

} // namespace mixscribe
