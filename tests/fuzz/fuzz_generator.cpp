// Bytes split at the first NUL into a project file and a template (without a NUL, the input
// is both). The page is expanded twice: against the project as read, and against a copy whose
// every text value is a plain word. Values are HTML-escaped, so the two pages must have the
// same markup: whatever a name holds, it can add no tag and no section.
#include "documentgenerator.h"
#include "findings.h"
#include "fuzzinput.h"
#include "projectreader.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mixscribe;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_generator: %s\n", what);
        std::abort();
    }
}

// Every text that comes from the project (routes keep their direction and peer: those decide
// which sections an entry goes to), replaced by a word of letters only: the same text by the
// same word and different texts by different words, so that what the page counts as one (the
// plug-ins of the same kind and name) stays one. Only the rows the page can show are touched:
// the tracks up to the count and the peers of their routes.
class PlainWords
{
public:
    QString operator()(const QString &text)
    {
        auto found = m_words.constFind(text);
        if (found == m_words.constEnd()) {
            QString word = QStringLiteral("w");
            for (qsizetype n = m_words.size(); n > 0; n /= 26)
                word += QChar(char16_t(u'a' + n % 26));
            found = m_words.insert(text, word);
        }
        return *found;
    }

private:
    QHash<QString, QString> m_words;
};

void Plain(ProjectModel &model)
{
    PlainWords plain;
    ProjectInfoRec &info = model.ProjectInfo;
    info.Version = plain(info.Version);
    info.SampleRate = plain(info.SampleRate);
    info.ReaperVersion = plain(info.ReaperVersion);
    const auto plainFx = [&](FxRec &fx) {
        fx.Kind = plain(fx.Kind);
        fx.Name = plain(fx.Name);
        fx.File = plain(fx.File);
        fx.Preset = plain(fx.Preset);
        fx.Guid = plain(fx.Guid);
    };
    for (FxRec &fx : model.MasterFx)
        plainFx(fx);
    for (MarkerRec &marker : model.Markers)
        marker.Name = plain(marker.Name);
    for (RegionRec &region : model.Regions)
        region.Name = plain(region.Name);
    for (MediaRec &media : model.Media) {
        // Whether the file travels with the project's folder is a finding of its own.
        media.File
            = (TravelsWithFolder(media.File) ? QString() : QStringLiteral("/")) + plain(media.File);
        media.Kind = plain(media.Kind);
        MediaHeaderRec &header = media.EditHeader();
        header.Format = plain(header.Format);
        header.Encoding = plain(header.Encoding);
        // A file with a problem is a finding of its own.
        if (!header.Problem.isEmpty())
            header.Problem = plain(header.Problem);
    }
    for (TempoChangeRec &change : model.TempoChanges)
        change.Shape = plain(change.Shape);
    const int tracks = qBound(0, int(model.TrackCount), ProjectModel::TrackRows);
    for (int t = 0; t <= tracks; ++t) {
        TrackRec &track = model.Tracks(t);
        track.Name = plain(track.Name);
        for (int n = 1; n <= track.FxCount && n <= ProjectModel::MaxFx; ++n) {
            plainFx(model.Fx(t, n));
        }
        for (EnvelopeRec &envelope : track.Envelopes)
            envelope.Name = plain(envelope.Name);
        for (int n = 1; n <= track.ItemCount && n <= ProjectModel::MaxItems; ++n) {
            ItemRec &item = model.Items(t, n);
            item.Name = plain(item.Name);
            item.Source = plain(item.Source);
            item.SourceKind = plain(item.SourceKind);
        }
        for (int n = 1; n <= track.RouteCount && n <= ProjectModel::MaxRoutes; ++n) {
            bool ok = false;
            const int peer = model.Routes(t, n).PeerTrack.toInt(&ok);
            if (ok && peer >= 0 && peer <= ProjectModel::TrackRows)
                model.Tracks(peer).Name = plain(model.Tracks(peer).Name);
        }
    }
}

qsizetype Tags(const QString &page)
{
    return page.count(QLatin1Char('<'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::InputFile file("project.rpp");
    // No plug-in lists, whatever the machine has: the plain model's kinds are no kinds.
    static const bool noLists = [] {
        SetReaperResources(QStringLiteral("/nonexistent/reaper-resources"));
        return true;
    }();
    Q_UNUSED(noLists);
    static ProjectModel model; // large; ReadProject clears it
    const auto *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t projectSize = nul ? size_t(nul - data) : size;
    const char *templateBytes = reinterpret_cast<const char *>(nul ? nul + 1 : data);
    const size_t templateSize = nul ? size - projectSize - 1 : size;

    file.assign(data, projectSize);
    const ReadResult read = ReadProject(model, file.path());
    if (!read.ok())
        return 0; // a failed reading never reaches the generator

    const QString templateText = QString::fromUtf8(templateBytes, qsizetype(templateSize));
    static const char *const separators[] = { "<BR>", "Space", "Comma", "Tab" };
    DisplayPreferences prefs;
    prefs.ListSeparator = QString::fromLatin1(separators[size % 4]);
    prefs.DateFormat = QString::fromLatin1(size & 4 ? "Long" : "Short");
    prefs.TimeFormat = QString::fromLatin1(size & 8 ? "Long" : "Short");
    const QDateTime now(QDate(2026, 12, 22), QTime(4, 30), QTimeZone::utc());
    const QString output = QStringLiteral("out.htm");
    const QString tmpl = QStringLiteral("template.htm");

    const QString page = ExpandTemplate(model, templateText, output, tmpl, prefs, now);
    // With "<BR>" between list entries a name that holds a list token legitimately adds tags.
    // A template with a token inside what could be a marker ("<!-- I##TRACK-NAME##TEM-END -->")
    // lets a value complete or break that marker: the template's doing, not the value's.
    static const QRegularExpression tokenInMarker(QStringLiteral("<[!A-Za-z \\-]*##"));
    if (prefs.ListSeparator != QLatin1String("<BR>") && !templateText.contains(tokenInMarker)) {
        ProjectModel plain = model;
        Plain(plain);
        const QString plainPage = ExpandTemplate(plain, templateText, output, tmpl, prefs, now);
        Check(Tags(page) == Tags(plainPage), "a value from the project changed the markup");
    }
    return 0;
}
