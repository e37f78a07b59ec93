#include "pluginlists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>

#include <algorithm>

namespace mixscribe {

namespace {

// A list far beyond any real one is taken for something else rather than held whole.
constexpr qint64 MostListBytes = qint64(64) << 20;

int Slot(PluginListKind kind)
{
    return int(kind);
}

// REAPER's key for a plug-in file: its base name with every character but letters, digits
// and '.' made '_'. Letter case is ignored here, since the systems differ in it.
QString VstKey(QStringView file)
{
    const qsizetype slash = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
    const QStringView name = file.mid(slash + 1);
    // One pass, the plain ASCII of nearly every name without a call.
    QString key(name.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.')
            *out++ = ch;
        else if (c >= u'A' && c <= u'Z')
            *out++ = QChar(char16_t(c + 32));
        else if (c >= 0x80 && ch.isLetterOrNumber())
            *out++ = ch.toLower();
        else
            *out++ = u'_';
    }
    return key;
}

// An ID as the lists and the projects write it, without the state or GUID after it.
QString IdPart(QStringView id)
{
    qsizetype end = 0;
    while (end < id.size() && id[end] != u'<' && id[end] != u'{')
        ++end;
    return id.left(end).trimmed().toString();
}

QString JsPath(QStringView path)
{
    QString p = path.trimmed().toString().toLower();
    p.replace(u'\\', u'/');
    return p;
}

// Whether the file `relative` ('/' between folders) is under `root`, letter case ignored: each
// part as written first, then among the folder's entries.
bool FileUnder(const QString &root, const QString &relative)
{
    if (QFileInfo(root + u'/' + relative).isFile())
        return true;
    QString at = root;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype n = 0; n < parts.size(); ++n) {
        const bool last = n + 1 == parts.size();
        const QStringList entries = QDir(at).entryList(
            (last ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot);
        const auto match = std::find_if(entries.begin(), entries.end(),
            [&](const QString &e) { return e.compare(parts[n], Qt::CaseInsensitive) == 0; });
        if (match == entries.end())
            return false;
        at += u'/' + *match;
    }
    return !parts.isEmpty();
}

// The text of the list at `path`; false with `what` set when it cannot be read.
bool ReadListText(const QString &path, QString *text, QString *what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *what = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > MostListBytes) {
        *what = QStringLiteral("is larger than any plug-in list");
        return false;
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    *text = decoder(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        *what = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    return true;
}

// Calls `take` with each line of `text`, trimmed, that is neither empty nor a `;` comment.
template<typename Take> void ForEachLine(QStringView text, Take take)
{
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype to = text.indexOf(u'\n', from);
        if (to < 0)
            to = text.size();
        const QStringView line = text.mid(from, to - from).trimmed();
        if (!line.isEmpty() && !line.startsWith(u';'))
            take(line);
        from = to + 1;
    }
}

// An ini file's `key=value` lines, in the section named `section` (letter case ignored) or in
// any section when `section` is empty; `sectionSeen` tells whether that section is there.
struct IniLine
{
    QStringView key;
    QStringView value;
};

template<typename Take>
void ForEachIniLine(QStringView text, const QString &section, bool *sectionSeen, Take take)
{
    bool inSection = section.isEmpty();
    *sectionSeen = inSection;
    ForEachLine(text, [&](QStringView line) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Matched once a section rather than once a line.
            inSection = section.isEmpty()
                || line.mid(1, line.size() - 2).compare(section, Qt::CaseInsensitive) == 0;
            *sectionSeen = *sectionSeen || inSection;
            return;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && inSection)
            take(IniLine { line.left(eq), line.mid(eq + 1) });
    });
}

// The entries a list can give at most, for its tables to be made large enough at once; a file
// of odd content beyond the largest real lists lets them grow as they go instead.
qsizetype LineCount(QStringView text)
{
    constexpr qsizetype MostReserved = 100000;
    // Line by line: the search for one character is many times faster than counting it.
    qsizetype lines = 1;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0 && lines < MostReserved;
         at = text.indexOf(u'\n', at + 1))
        ++lines;
    return lines;
}

} // namespace

PluginListKind ListKindOf(const QString &fxKind)
{
    if (fxKind == QLatin1StringView("VST"))
        return PluginListKind::Vst;
    if (fxKind == QLatin1StringView("CLAP"))
        return PluginListKind::Clap;
    if (fxKind == QLatin1StringView("AU"))
        return PluginListKind::Au;
    if (fxKind == QLatin1StringView("JS"))
        return PluginListKind::Js;
    return PluginListKind::Unchecked;
}

InstalledPlugins InstalledPlugins::Read(const QString &resourceFolder)
{
    InstalledPlugins lists;
    if (resourceFolder.isEmpty())
        return lists;
    const QDir dir(resourceFolder);
    lists.m_folder = QDir::toNativeSeparators(resourceFolder);
    const auto problem = [&](PluginListKind kind, const QString &path, const QString &what) {
        lists.m_problems.push_back({ kind, QDir::toNativeSeparators(path), what });
    };
    // Each list of a kind that reads as one counts; a kind is checked once one of them did.
    // `take` gets the list's size in lines first, then each of its lines.
    const auto readList = [&](PluginListKind kind, const QString &path, const QString &section,
                              const auto &reserve, const auto &take) {
        QString text, what;
        if (!ReadListText(path, &text, &what)) {
            problem(kind, path, what);
            return;
        }
        reserve(LineCount(text));
        bool sectionSeen = false;
        ForEachIniLine(text, section, &sectionSeen, take);
        // A list of no plug-ins is a list all the same; one without its section is none.
        if (!sectionSeen)
            problem(kind, path, QStringLiteral("has no [%1] section").arg(section));
        else
            lists.m_listed[Slot(kind)] = true;
    };

    // The folder is listed once: asking for each list by name, or by pattern, cost more than
    // reading them.
    const QStringList names = dir.entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const auto listsNamed = [&](QLatin1StringView prefix) {
        QStringList found;
        for (const QString &name : names) {
            if (name.startsWith(prefix) && name.endsWith(QLatin1StringView(".ini")))
                found << dir.filePath(name);
        }
        return found;
    };
    for (const char *name :
        { "reaper-vstplugins64.ini", "reaper-vstplugins_arm64.ini", "reaper-vstplugins.ini" }) {
        if (!names.contains(QLatin1StringView(name)))
            continue;
        const QString path = dir.filePath(QString::fromLatin1(name));
        // `KEY=STAMP,ID,NAME`; a line with a stamp alone is a file REAPER found but could not
        // load.
        const auto reserve = [&](qsizetype lines) {
            lists.m_vstKeys.reserve(lists.m_vstKeys.size() + lines);
            lists.m_vstIds.reserve(lists.m_vstIds.size() + lines);
        };
        readList(PluginListKind::Vst, path, QStringLiteral("vstcache"), reserve,
            [&](const IniLine &line) {
                const QString key = VstKey(line.key);
                const qsizetype comma = line.value.indexOf(u',');
                if (comma < 0) {
                    lists.m_vstNotLoaded.insert(key);
                    return;
                }
                lists.m_vstKeys.insert(key);
                QStringView rest = line.value.mid(comma + 1);
                const QString id = IdPart(rest.left(rest.indexOf(u',')));
                if (!id.isEmpty() && id != QLatin1StringView("0"))
                    lists.m_vstIds.insert(id);
            });
    }
    for (const QString &path : listsNamed(QLatin1StringView("reaper-clap-"))) {
        // One section per bundle, `PLUGIN-ID=FLAGS|NAME` in it (and `_=STAMP`).
        const auto reserve
            = [&](qsizetype lines) { lists.m_clapIds.reserve(lists.m_clapIds.size() + lines); };
        readList(PluginListKind::Clap, path, QString(), reserve, [&](const IniLine &line) {
            if (line.value.contains(u'|'))
                lists.m_clapIds.insert(line.key.toString());
        });
    }
    for (const QString &path : listsNamed(QLatin1StringView("reaper-auplugins"))) {
        const auto reserve
            = [&](qsizetype lines) { lists.m_auNames.reserve(lists.m_auNames.size() + lines); };
        readList(PluginListKind::Au, path, QStringLiteral("auplugins"), reserve,
            [&](const IniLine &line) { lists.m_auNames.insert(line.key.trimmed().toString()); });
    }

    // JS: the files under Effects, looked up when asked (a collection can hold thousands, a
    // project uses a few), and the names the JS list gives.
    const QString effects = QFileInfo(dir.filePath(QStringLiteral("Effects"))).absoluteFilePath();
    if (names.contains(QLatin1StringView("Effects")) && QFileInfo(effects).isDir()) {
        lists.m_listed[Slot(PluginListKind::Js)] = true;
        lists.m_effects = effects;
    }
    const QString jsfx = dir.filePath(QStringLiteral("reaper-jsfx.ini"));
    if (names.contains(QLatin1StringView("reaper-jsfx.ini"))) {
        // Read whole, as the other lists are: a read of up to the largest size allocates that
        // much before it reads.
        QString text;
        QString what;
        if (!ReadListText(jsfx, &text, &what)) {
            problem(PluginListKind::Js, jsfx, what);
        } else {
            lists.m_listed[Slot(PluginListKind::Js)] = true;
            // `NAME PATH "description"`, the path quoted when it holds a blank.
            lists.m_jsPaths.reserve(LineCount(text));
            ForEachLine(text, [&](QStringView line) {
                if (!line.startsWith(QLatin1StringView("NAME ")))
                    return;
                QStringView rest = line.mid(5).trimmed();
                QStringView path;
                if (rest.startsWith(u'"')) {
                    const qsizetype close = rest.indexOf(u'"', 1);
                    path = rest.mid(1, close < 0 ? -1 : close - 1);
                } else {
                    path = rest.left(rest.indexOf(u' '));
                }
                if (!path.isEmpty())
                    lists.m_jsPaths.insert(JsPath(path));
            });
        }
    }
    return lists;
}

bool InstalledPlugins::listed(PluginListKind kind) const
{
    return kind != PluginListKind::Unchecked && m_listed[Slot(kind)];
}

InstalledPlugins::Answer InstalledPlugins::find(
    const QString &fxKind, const QString &file, const QString &id) const
{
    const PluginListKind kind = ListKindOf(fxKind);
    if (!listed(kind))
        return Answer::Unchecked;
    bool installed = false;
    switch (kind) {
    case PluginListKind::Vst: {
        const QString key = VstKey(file);
        installed = m_vstKeys.contains(key) || (!id.isEmpty() && m_vstIds.contains(IdPart(id)));
        if (!installed && m_vstNotLoaded.contains(key))
            return Answer::NotLoaded;
        break;
    }
    case PluginListKind::Clap:
        installed = m_clapIds.contains(file);
        break;
    case PluginListKind::Au:
        installed = m_auNames.contains(file);
        break;
    case PluginListKind::Js: {
        const QString path = JsPath(file);
        const QString withSuffix = path + QStringLiteral(".jsfx");
        installed = m_jsPaths.contains(path) || m_jsPaths.contains(withSuffix)
            || (!m_effects.isEmpty()
                && (FileUnder(m_effects, path) || FileUnder(m_effects, withSuffix)));
        break;
    }
    case PluginListKind::Unchecked:
        break;
    }
    return installed ? Answer::Installed : Answer::Missing;
}

QString DefaultReaperResources()
{
#if defined(Q_OS_WIN)
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QString() : QDir(appData).filePath(QStringLiteral("REAPER"));
#elif defined(Q_OS_MACOS)
    return QDir::home().filePath(QStringLiteral("Library/Application Support/REAPER"));
#else
    return QDir::home().filePath(QStringLiteral(".config/REAPER"));
#endif
}

namespace {

struct RunLists
{
    QMutex mutex;
    QString folder;
    std::shared_ptr<const InstalledPlugins> lists;
};

RunLists &TheRunLists()
{
    static RunLists *run = new RunLists;
    return *run;
}

} // namespace

void SetReaperResources(const QString &folder)
{
    RunLists &run = TheRunLists();
    const QMutexLocker lock(&run.mutex);
    if (folder != run.folder)
        run.lists.reset();
    run.folder = folder;
}

void ForgetRunPlugins()
{
    RunLists &run = TheRunLists();
    const QMutexLocker lock(&run.mutex);
    run.lists.reset();
}

std::shared_ptr<const InstalledPlugins> RunPlugins()
{
    RunLists &run = TheRunLists();
    const QMutexLocker lock(&run.mutex);
    if (!run.lists) {
        run.lists = std::make_shared<const InstalledPlugins>(
            InstalledPlugins::Read(run.folder.isEmpty() ? DefaultReaperResources() : run.folder));
    }
    return run.lists;
}

} // namespace mixscribe
