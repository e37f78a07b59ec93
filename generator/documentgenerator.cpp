// The page writer: asks before replacing a page, reads the template, and writes the expanded
// page through a save file.

#include "documentgenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The hidden new file of a pending page, beside it so that the rename stays on one file
// system: ".<name>.<random>".
QString PendingFileName(const QString &outputPath)
{
    const QFileInfo info(outputPath);
    return info.dir().filePath(
        QStringLiteral(".%1.%2")
            .arg(info.fileName())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

// A replaced page keeps the old one's permissions, as a save file does it; the write-back of
// its data starts now, without waiting for it.
void StartWriteBack(QFile &file, const QFileInfo &old)
{
#if defined(Q_OS_LINUX)
    const int fd = file.handle();
    struct stat st;
    if (old.exists() && ::stat(QFile::encodeName(old.filePath()).constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)old;
#endif
}

// The file a page at `path` is written to: the end of a chain of symbolic links, or `path`.
QString LinkTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// A new file without a name in the output's folder (O_TMPFILE), or -1 where there is none: a
// file system without them, or no /proc to give it its name through later.
int OpenUnnamed(const QString &outputPath)
{
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (!procFds)
        return -1;
    const QByteArray folder = QFile::encodeName(QFileInfo(outputPath).absolutePath());
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)outputPath;
    return -1;
#endif
}

void CloseUnnamed(int fd)
{
#if defined(Q_OS_LINUX)
    if (fd >= 0)
        ::close(fd);
#else
    (void)fd;
#endif
}

} // namespace

DisplayPreferences &Preferences()
{
    static DisplayPreferences prefs;
    return prefs;
}

ValueEscaping EscapingForTemplate(const QString &templatePath)
{
    struct Suffix
    {
        QLatin1StringView suffix;
        ValueEscaping escaping;
    };
    static const Suffix suffixes[] = {
        { PlainTextSuffix, ValueEscaping::None },
        { QLatin1StringView(".csv"), ValueEscaping::Csv },
        { QLatin1StringView(".tsv"), ValueEscaping::Tsv },
        { QLatin1StringView(".md"), ValueEscaping::Markdown },
        { QLatin1StringView(".json"), ValueEscaping::Json },
    };
    for (const Suffix &s : suffixes) {
        if (templatePath.endsWith(s.suffix, Qt::CaseInsensitive))
            return s.escaping;
    }
    return ValueEscaping::Html;
}

QString PageSuffixFor(const QString &templatePath)
{
    if (!FormatsWholeValues(EscapingForTemplate(templatePath)))
        return QStringLiteral(".htm");
    return templatePath.mid(templatePath.lastIndexOf(u'.')).toLower();
}

QByteArrayView PageEnd(ValueEscaping escaping, const QString &templateText, QChar lastWritten)
{
    if (!FormatsWholeValues(escaping))
        return QByteArrayView(LineEnd, 2);
    if (lastWritten == u'\n' || lastWritten == u'\r')
        return QByteArrayView();
    return templateText.contains(QLatin1StringView("\r\n")) ? QByteArrayView(LineEnd, 2)
                                                            : QByteArrayView(LineEnd + 1, 1);
}

OverwriteQuestion OverwriteQuestionFor(const QString &path)
{
    return { OverwriteTitle, OverwriteTextStart + path + OverwriteTextEnd };
}

GenerateResult ReadTemplate(const QString &templatePath, QString *text)
{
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
    *text = decoder(templateBytes);
    return GenerateResult();
}

GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now)
{
    return GenerateDocument(model, outputPath, templatePath, prefs, host, now, nullptr);
}

GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now, PageGroup *group)
{
    return GeneratePage(
        outputPath, templatePath, host,
        [&](const QString &templateText, const PageSink &sink, QString *tooLargePart) {
            return ExpandTemplate(
                model, templateText, outputPath, templatePath, prefs, now, sink, tooLargePart);
        },
        group);
}

GenerateResult GeneratePage(const QString &outputPath, const QString &templatePath,
    GeneratorHost &host, const PageExpansion &expand, PageGroup *group)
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

    QString templateText;
    const GenerateResult readTemplate = ReadTemplate(templatePath, &templateText);
    if (!readTemplate.ok())
        return readTemplate;

    // A device or a pipe (/dev/full, /dev/stdout) can only be written, not replaced: the rename
    // that replaces a file would put a regular file in place of the device node itself.
    const bool device = outputInfo.exists() && !outputInfo.isFile() && !outputInfo.isDir();
#if defined(Q_OS_LINUX)
    const bool pending = group && !device;
#else
    const bool pending = false;
    (void)group;
#endif
    // A link in a pending page's place stays, and the page replaces what it points to, as a
    // save file does it.
    const QString target = pending ? LinkTarget(outputPath) : outputPath;
    QSaveFile saveFile(outputPath);
    QFile plainFile(pending ? PendingFileName(target) : outputPath);
    QFileDevice &output = device || pending ? static_cast<QFileDevice &>(plainFile) : saveFile;
    // A pending page's new file is its own: it never replaces or follows anything there. Where
    // the file system can, it has no name until it is put in place, so that the workers of a
    // batch do not queue for the folder's lock to create names, and a crash leaves nothing.
    const int unnamed = pending ? OpenUnnamed(target) : -1;
    const bool opened = unnamed >= 0
        ? plainFile.open(unnamed, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        : output.open(pending ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::WriteOnly);
    if (!opened) {
        const QString reason = output.errorString();
        CloseUnnamed(unnamed);
        return Failure(outputPath, QStringLiteral("cannot write the page: ") + reason);
    }
    const auto cancel = [&] {
        if (unnamed >= 0) {
            plainFile.close();
            CloseUnnamed(unnamed);
        } else if (pending) {
            plainFile.remove();
        } else if (!device) {
            saveFile.cancelWriting();
        }
    };
    // The page goes to the hidden new file piece by piece as it is expanded; only the commit
    // makes it the output file, so a failure at any point leaves an existing file untouched.
    QStringEncoder encoder(PageEncoding);
    QByteArray bytes;
    QChar lastWritten;
    const auto write = [&](QStringView piece) {
        if (!piece.isEmpty())
            lastWritten = piece.back();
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
        cancel();
        return Failure(outputPath, TooLargeText(tooLargePart));
    }
    const QByteArrayView end
        = PageEnd(EscapingForTemplate(templatePath), templateText, lastWritten);
    if (status != ExpandStatus::Done || output.write(end.data(), end.size()) != end.size()) {
        const QString reason = output.errorString();
        cancel();
        return Failure(outputPath, QStringLiteral("cannot write the page: ") + reason);
    }
    if (pending) {
        if (!plainFile.flush()) {
            const QString reason = plainFile.errorString();
            cancel();
            return Failure(outputPath, QStringLiteral("cannot write the page: ") + reason);
        }
        StartWriteBack(plainFile, QFileInfo(target));
        plainFile.close();
        group->m_pages.push_back(
            { outputPath, target, unnamed >= 0 ? QString() : plainFile.fileName(), unnamed });
        return GenerateResult();
    }
    if (device ? !plainFile.flush() : !saveFile.commit())
        return Failure(
            outputPath, QStringLiteral("cannot write the page: ") + output.errorString());

    host.ShowDocument(outputPath);
    return GenerateResult();
}

PageGroup::~PageGroup()
{
    for (const Pending &page : m_pages) {
        if (page.fd >= 0)
            CloseUnnamed(page.fd);
        else
            QFile::remove(page.file);
    }
}

std::vector<QString> PageGroup::commit()
{
    std::vector<QString> messages = makeDurable();
    putInPlace(messages, nullptr);
    return messages;
}

std::vector<QString> PageGroup::makeDurable()
{
    std::vector<QString> messages(m_pages.size());
    // Every page's write-back was started when it was written, so the waits here overlap.
    for (size_t k = 0; k < m_pages.size(); ++k)
        messages[k] = makeDurable(int(k));
    return messages;
}

QString PageGroup::makeDurable(int k) const
{
#if defined(Q_OS_LINUX)
    const Pending &page = m_pages[size_t(k)];
    const int fd = page.fd >= 0
        ? page.fd
        : ::open(QFile::encodeName(page.file).constData(), O_RDONLY | O_CLOEXEC);
    QString message;
    if (fd < 0 || ::fdatasync(fd) != 0)
        message = Failure(page.output,
            QStringLiteral("cannot write the page: ") + QString::fromLocal8Bit(strerror(errno)))
                      .message;
    if (fd >= 0 && page.fd < 0)
        ::close(fd);
    return message;
#else
    (void)k;
    return QString();
#endif
}

void PageGroup::putInPlace(std::vector<QString> &messages, std::vector<int> *oldPages)
{
#if defined(Q_OS_LINUX)
    // Only a page that is on the disk takes the old one's place.
    for (size_t k = 0; k < m_pages.size(); ++k) {
        Pending &page = m_pages[k];
        // An unnamed page gets its hidden name only now, just before the rename, so that a
        // crash between the two leaves as few of them behind as it can: a link cannot replace a
        // file, a rename can.
        if (page.fd >= 0) {
            if (messages[k].isEmpty()) {
                const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(page.fd);
                const QString name = PendingFileName(page.target);
                if (::linkat(AT_FDCWD, fdPath.constData(), AT_FDCWD,
                        QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW)
                    == 0)
                    page.file = name;
                else
                    messages[k] = Failure(page.output,
                        QStringLiteral("cannot write the page: ")
                            + QString::fromLocal8Bit(strerror(errno)))
                                      .message;
            }
            CloseUnnamed(page.fd);
            page.fd = -1;
        }
        const QByteArray output = QFile::encodeName(page.target);
        // Held open, the old page is freed when the caller closes it rather than in the rename.
        const int old = oldPages && messages[k].isEmpty()
            ? ::open(output.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
            : -1;
        if (messages[k].isEmpty()
            && ::rename(QFile::encodeName(page.file).constData(), output.constData()) == 0) {
            if (old >= 0)
                oldPages->push_back(old);
            continue;
        }
        if (messages[k].isEmpty())
            messages[k] = Failure(page.output,
                QStringLiteral("cannot write the page: ") + QString::fromLocal8Bit(strerror(errno)))
                              .message;
        if (old >= 0)
            ::close(old);
        if (!page.file.isEmpty())
            QFile::remove(page.file);
    }
#else
    (void)messages;
    (void)oldPages;
#endif
    m_pages.clear();
}

} // namespace mixscribe
