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

// An ini file's lines: `[section]` opens a section, `key=value` lines belong to it. Gives false
// with `what` set when the file cannot be read.
struct IniLine
{
    QStringView section;
    QStringView key;
    QStringView value;
};

template<typename Take>
bool ReadIni(const QString &path, QString *what, QStringList *sections, Take take)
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
    const QString text = decoder(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        *what = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return false;
    }
    QStringView section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            sections->append(section.toString());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            take(IniLine { section, line.left(eq), line.mid(eq + 1) });
    }
    return true;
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
    const auto readList
        = [&](PluginListKind kind, const QString &path, const QString &section, const auto &take) {
              QString what;
              QStringList sections;
              const bool read = ReadIni(path, &what, &sections, [&](const IniLine &line) {
                  if (section.isEmpty() || line.section.compare(section, Qt::CaseInsensitive) == 0)
                      take(line);
              });
              // A list of no plug-ins is a list all the same; one without its section is none.
              const bool sectionSeen
                  = section.isEmpty() || sections.contains(section, Qt::CaseInsensitive);
              if (!read)
                  problem(kind, path, what);
              else if (!sectionSeen)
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
        readList(PluginListKind::Vst, path, QStringLiteral("vstcache"), [&](const IniLine &line) {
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
        readList(PluginListKind::Clap, path, QString(), [&](const IniLine &line) {
            if (line.value.contains(u'|'))
                lists.m_clapIds.insert(line.key.toString());
        });
    }
    for (const QString &path : listsNamed(QLatin1StringView("reaper-auplugins"))) {
        readList(PluginListKind::Au, path, QStringLiteral("auplugins"),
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
        QFile file(jsfx);
        if (!file.open(QIODevice::ReadOnly)) {
            problem(PluginListKind::Js, jsfx,
                QStringLiteral("cannot be read: %1").arg(file.errorString()));
        } else {
            lists.m_listed[Slot(PluginListKind::Js)] = true;
            // `NAME PATH "description"`, the path quoted when it holds a blank.
            QStringDecoder decoder(QStringConverter::Utf8);
            const QString text = decoder(file.read(MostListBytes));
            for (QStringView line : QStringView(text).split(u'\n')) {
                line = line.trimmed();
                if (!line.startsWith(QLatin1StringView("NAME ")))
                    continue;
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
            }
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
