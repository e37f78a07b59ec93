/*
 * Keeps the window placement, last-used paths, display preferences, recent projects, page zoom and
 * REAPER folder in a per-user store between runs. LoadSettings and SaveSettings walk one table of
 * ten entries and count numbers and texts separately to find the memory value of each, so the
 * table, TextValues() and the placement arrays must agree in order. The other entries bypass the
 * table: their functions open the store themselves and sync after writing.
 */
#include "settingsstore.h"

#include "documentgenerator.h"
#include "pluginlists.h"
#include "toolkit.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <algorithm>
#include <array>
#include <functional>

namespace mixscribe {

namespace {

enum class Kind { Number, Text };

// The default is a function, so it is worked out only when an entry proves absent or unusable.
struct Entry
{
    const char *key;
    Kind kind;
    std::function<QString()> defaultText;
};

// Writes the fewest digits that read back as the same double, so a placement survives saving and
// loading unchanged.
QString Number(float value)
{
    return QString::number(double(value), 'g', QLocale::FloatingPointShortest);
}

QString Text(const char *text)
{
    return QString::fromLatin1(text);
}

// Read and written in this order.
const std::array<Entry, 10> &Entries()
{
    // Defaults come from freshly constructed objects, not from Preferences(), which holds the
    // values in use.
    static const std::array<Entry, 10> entries = { {
        { "MainLeft", Kind::Number, [] { return Number(Placement().left); } },
        { "MainTop", Kind::Number, [] { return Number(Placement().top); } },
        { "MainWidth", Kind::Number, [] { return Number(Placement().width); } },
        { "MainHeight", Kind::Number, [] { return Number(Placement().height); } },
        { "LastHTMLFile", Kind::Text, [] { return QString(); } },
        { "LastReaperFile", Kind::Text, [] { return QString(); } },
        { "LastTemplateFile", Kind::Text, [] { return DefaultTemplateFile(); } },
        { "ListSeparator", Kind::Text, [] { return DisplayPreferences().ListSeparator; } },
        { "DateFormat", Kind::Text, [] { return DisplayPreferences().DateFormat; } },
        { "TimeFormat", Kind::Text, [] { return DisplayPreferences().TimeFormat; } },
    } };
    return entries;
}

// The in-memory value behind each text entry, in the order of Entries() after the placement.
std::array<QString *, 6> TextValues()
{
    LastPaths &paths = LastUsedPaths();
    DisplayPreferences &prefs = Preferences();
    // LastPaths declares the REAPER path first but the table starts with LastHTMLFile; swapping
    // these two pointers would exchange the stored paths.
    return { &paths.LastHTMLFile, &paths.LastReaperFile, &paths.LastTemplateFile,
        &prefs.ListSeparator, &prefs.DateFormat, &prefs.TimeFormat };
}

// The store, addressed by application name and section. QSettings keeps the per-user entries
// in the platform's own place: the registry on Windows, an INI file elsewhere.
class Store
{
public:
    Store()
        : m_settings(
            QSettings::NativeFormat, QSettings::UserScope, ApplicationTitle(), ApplicationTitle())
    {
        m_settings.beginGroup(QStringLiteral("Settings"));
    }
    QSettings &settings() { return m_settings; }

private:
    QSettings m_settings;
};

QString RecentKey(int number)
{
    return QStringLiteral("RecentProject%1").arg(number);
}

// Compares the texts without looking at the disk: on Windows C:\a\..\Mix.rpp and c:/mix.rpp are
// the same file, while elsewhere letter case counts.
bool SameFile(const QString &a, const QString &b)
{
#if defined(Q_OS_WIN)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), cs)
        == 0;
}

} // namespace

LastPaths &LastUsedPaths()
{
    static LastPaths paths;
    return paths;
}

QString DefaultTemplateFile()
{
    return ProgramFile(QStringLiteral("templates/default_template.htm"));
}

Placement LoadSettings()
{
    SetReaperResources(StoredReaperResources());
    Store store;
    QSettings &settings = store.settings();
    std::array<float, 4> numbers {};
    const std::array<QString *, 6> texts = TextValues();
    int number = 0;
    int text = 0;
    for (const Entry &entry : Entries()) {
        const QString key = Text(entry.key);
        const QString value
            = settings.contains(key) ? settings.value(key).toString() : entry.defaultText();
        if (entry.kind == Kind::Number) {
            bool ok = false;
            // Parsed in the C locale, matching Number(), whatever the user's decimal sign. The
            // text "inf" parses successfully, so it takes the finite test below to send it to the
            // default, 1000 for MainLeft.
            float f = QLocale::c().toFloat(value.trimmed(), &ok);
            if (!ok || !qIsFinite(f))
                f = QLocale::c().toFloat(entry.defaultText());
            numbers[size_t(number++)] = f;
        } else {
            *texts[size_t(text++)] = value;
        }
    }
    return Placement { numbers[0], numbers[1], numbers[2], numbers[3] };
}

// Writes the ten table entries only, so recent projects, zoom and REAPER folder stay as another
// window may have stored them.
void SaveSettings(const Placement &placement)
{
    Store store;
    QSettings &settings = store.settings();
    const std::array<float, 4> numbers { placement.left, placement.top, placement.width,
        placement.height };
    const std::array<QString *, 6> texts = TextValues();
    int number = 0;
    int text = 0;
    for (const Entry &entry : Entries()) {
        const QString key = Text(entry.key);
        if (entry.kind == Kind::Number)
            settings.setValue(key, Number(numbers[size_t(number++)]));
        else
            settings.setValue(key, *texts[size_t(text++)]);
    }
    settings.sync();
}

QStringList RecentProjects()
{
    Store store;
    QSettings &settings = store.settings();
    QStringList projects;
    for (int n = 1; n <= MaxRecentProjects; ++n) {
        // Absent or empty numbers are skipped, so gaps close up: entries 1 and 3 alone give a list
        // of two.
        const QString path = settings.value(RecentKey(n)).toString();
        if (!path.isEmpty())
            projects.append(path);
    }
    return projects;
}

void AddRecentProject(const QString &projectPath)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(projectPath).absoluteFilePath());
    QStringList projects = RecentProjects();
    projects.erase(std::remove_if(projects.begin(), projects.end(),
                       [&path](const QString &old) { return SameFile(old, path); }),
        projects.end());
    projects.prepend(path);
    Store store;
    QSettings &settings = store.settings();
    // With eight projects stored, a new one makes nine and the loop leaves out the last, the
    // oldest. With three in the list, numbers 4 to 8 are removed so that no earlier entry lingers.
    for (int n = 1; n <= MaxRecentProjects; ++n) {
        if (n <= projects.size())
            settings.setValue(RecentKey(n), projects.at(n - 1));
        else
            settings.remove(RecentKey(n));
    }
    settings.sync();
}

double StoredPageZoom()
{
    Store store;
    bool ok = false;
    const double factor = QLocale::c().toDouble(
        store.settings().value(QStringLiteral("PageZoom")).toString().trimmed(), &ok);
    // An absent entry reads as empty text, fails to parse and gives 1. Testing before the clamp
    // matters: "inf" would otherwise become 5.
    if (!ok || !qIsFinite(factor))
        return 1;
    return std::clamp(factor, MinPageZoom, MaxPageZoom);
}

// The clamp cannot bring NaN into range; PageZoom::setFactor drops such factors before calling.
void StorePageZoom(double factor)
{
    Store store;
    store.settings().setValue(QStringLiteral("PageZoom"),
        QString::number(
            std::clamp(factor, MinPageZoom, MaxPageZoom), 'g', QLocale::FloatingPointShortest));
    store.settings().sync();
}

QString StoredReaperResources()
{
    Store store;
    return store.settings().value(QStringLiteral("ReaperResources")).toString();
}

void StoreReaperResources(const QString &folder)
{
    Store store;
    if (folder.isEmpty())
        store.settings().remove(QStringLiteral("ReaperResources"));
    else
        store.settings().setValue(QStringLiteral("ReaperResources"), folder);
    store.settings().sync();
    // Hands the folder to the running program too; the stored entry alone would wait for the next
    // LoadSettings.
    SetReaperResources(folder);
}

} // namespace mixscribe
