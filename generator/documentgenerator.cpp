#include "documentgenerator.h"

#include "conditionals.h"
#include "textsubst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace mixscribe {

namespace {

using Token = QStringView;

const Token ProjectTokens[] = {
    Token(u"##FILE-NAME##"),
    Token(u"##TEMPLATE-NAME##"),
    Token(u"##OUTPUT-NAME##"),
    Token(u"##VERSION##"),
    Token(u"##TEMPO##"),
    Token(u"##SAMPLE-RATE##"),
    Token(u"##NOTES##"),
    Token(u"##DATE##"),
    Token(u"##TIME##"),
};
enum ProjectToken {
    FileName,
    TemplateName,
    OutputName,
    Version,
    Tempo,
    SampleRate,
    Notes,
    Date,
    Time
};

const Token TrackTokens[] = {
    Token(u"##TRACK-NUM##"),
    Token(u"##TRACK-NAME##"),
    Token(u"##VOLUME##"),
    Token(u"##PAN##"),
    Token(u"##MUTE##"),
    Token(u"##SOLO##"),
    Token(u"##FX-LIST##"),
    Token(u"##ITEM-LIST##"),
    Token(u"##SEND-LIST##"),
    Token(u"##RCV-LIST##"),
    Token(u"##IS-GROUP##"),
    Token(u"##IN-GROUP##"),
};
enum TrackToken {
    TrackNum,
    TrackName,
    TrackVolume,
    TrackPan,
    TrackMute,
    TrackSolo,
    TrackFxList,
    TrackItemList,
    TrackSendList,
    TrackRcvList,
    TrackIsGroup,
    TrackInGroup
};

const Token FxTokens[] = {
    Token(u"##FX-NUM##"),
    Token(u"##FX-NAME##"),
    Token(u"##FX-DLL##"),
    Token(u"##FX-TYPE##"),
    Token(u"##FX-ACTIVE##"),
};
enum FxToken { FxNum, FxName, FxDll, FxType, FxActive };

const Token ItemTokens[] = {
    Token(u"##ITEM-NUM##"),
    Token(u"##ITEM-NAME##"),
    Token(u"##ITEM-POS##"),
    Token(u"##ITEM-LEN##"),
    Token(u"##ITEM-GROUP##"),
    Token(u"##ITEM-MUTE##"),
    Token(u"##ITEM-VOLUME##"),
    Token(u"##ITEM-PAN##"),
};
enum ItemToken { ItemNum, ItemName, ItemPos, ItemLen, ItemGroup, ItemMute, ItemVolume, ItemPan };

const Token SendTokens[] = {
    Token(u"##SEND-NUM##"),
    Token(u"##SEND-TRACK-NUM##"),
    Token(u"##SEND-TRACK-NAME##"),
    Token(u"##SEND-MUTE##"),
    Token(u"##SEND-VOLUME##"),
    Token(u"##SEND-PAN##"),
};
const Token ReceiveTokens[] = {
    Token(u"##RCV-NUM##"),
    Token(u"##RCV-TRACK-NUM##"),
    Token(u"##RCV-TRACK-NAME##"),
    Token(u"##RCV-MUTE##"),
    Token(u"##RCV-VOLUME##"),
    Token(u"##RCV-PAN##"),
};
enum RouteToken { RouteNum, RoutePeerNum, RoutePeerName, RouteMute, RouteVolume, RoutePan };
// Sends and receives share the token numbering, and so the count.
constexpr int RouteTokenCount = int(std::size(SendTokens));
static_assert(std::size(ReceiveTokens) == std::size(SendTokens));

const Token TrackStart(u"<!-- TRACK-START -->");
const Token TrackEnd(u"<!-- TRACK-END -->");

struct InnerSection
{
    Token start;
    Token end;
};
const InnerSection FxSection { Token(u"<!-- FX-START -->"), Token(u"<!-- FX-END -->") };
const InnerSection ItemSection { Token(u"<!-- ITEM-START -->"), Token(u"<!-- ITEM-END -->") };
const InnerSection SendSection { Token(u"<!-- SEND-START -->"), Token(u"<!-- SEND-END -->") };
const InnerSection ReceiveSection { Token(u"<!-- RECEIVE-START -->"),
    Token(u"<!-- RECEIVE-END -->") };

const QLatin1StringView MuteWord("Mute");
const QLatin1StringView SoloWord("Solo");
const QLatin1StringView IsGroupWord("Is Group");
const QLatin1StringView InGroupWord("In Group");
const QLatin1StringView ActiveWord("Active");
const QLatin1StringView SendDirection("S");
const QLatin1StringView ReceiveDirection("R");
const QLatin1StringView PlainTextSuffix(".txt");
const QLatin1StringView OverwriteTitle("Overwrite file?");
const QLatin1StringView OverwriteTextStart("The file ");
const QLatin1StringView OverwriteTextEnd(" already exists.  Do you want to overwrite it?");
const char LineEnd[] = "\r\n";

// A character that a case-insensitive match may take for a letter or hyphen of a token name.
// Anything outside ASCII counts, as some such letters fold to ASCII ones.
bool TokenNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u >= 0x80;
}

// Whether a value inserted at a slot may take part in a token of a later step. Every '#' of a
// token ("##NAME##") has another '#' beside it, so only a '#' next to another or at the value's
// edge can; a lone one inside the value ("Take#2", "&#39;") never does.
bool MayFormToken(QStringView value)
{
    for (qsizetype k = value.indexOf(u'#'); k >= 0; k = value.indexOf(u'#', k + 1)) {
        if (k == 0 || k + 1 == value.size() || value[k - 1] == u'#' || value[k + 1] == u'#')
            return true;
    }
    return false;
}

// A text with a group of tokens replaced in order, each step on the result of the one before,
// exactly as successive ReplaceAll calls give it, but found once: the text is split into
// literal pieces and slots, each slot standing for one token's value. Rendering then only
// appends pieces and values. That equals the step-by-step result as long as no value can join
// its neighbours into a token of a later step; `safe` says the template allows it (no slot has
// a possible token start on one side and end on the other), and each rendering checks its
// values, falling back to the step-by-step replacement where either does not hold.
class CompiledText
{
public:
    CompiledText(const QString &source, const Token *tokens, int count)
        : m_source(source), m_tokens(tokens), m_count(count)
    {
        m_pieces.push_back(Piece { 0, source.size(), -1 });
        std::vector<Piece> next;
        for (int k = 0; k < count; ++k) {
            next.clear();
            for (const Piece &piece : m_pieces) {
                if (piece.token >= 0) {
                    next.push_back(piece);
                    continue;
                }
                const QStringView text = QStringView(m_source).mid(piece.from, piece.length);
                qsizetype from = 0;
                for (qsizetype found = FindCaseInsensitive(text, tokens[k], 0); found >= 0;
                     found = FindCaseInsensitive(text, tokens[k], from)) {
                    if (found > from)
                        next.push_back(Piece { piece.from + from, found - from, -1 });
                    next.push_back(Piece { 0, 0, k });
                    from = found + tokens[k].size();
                }
                if (from < text.size())
                    next.push_back(Piece { piece.from + from, text.size() - from, -1 });
            }
            m_pieces.swap(next);
        }
        for (size_t p = 0; p < m_pieces.size(); ++p) {
            if (m_pieces[p].token >= 0 && slotHazard(p, -1) && slotHazard(p, +1))
                m_safe = false;
        }
    }

    // Appends the text with its tokens replaced; `append(out, k)` appends token k's value.
    // Returns false, with `out` cut back, as soon as `out` would grow beyond `limit`.
    template<typename AppendValue>
    bool render(QString &out, const AppendValue &append, qsizetype limit) const
    {
        const qsizetype start = out.size();
        if (m_safe) {
            bool ok = true;
            for (const Piece &piece : m_pieces) {
                if (piece.token < 0) {
                    out.append(QStringView(m_source).mid(piece.from, piece.length));
                } else {
                    const qsizetype valueStart = out.size();
                    append(out, piece.token);
                    if (MayFormToken(QStringView(out).mid(valueStart))) {
                        ok = false;
                        break;
                    }
                }
                if (out.size() > limit) {
                    out.truncate(start);
                    return false;
                }
            }
            if (ok)
                return true;
            out.truncate(start);
        }
        const qsizetype room = limit - start;
        QString text = m_source;
        QString value;
        QString next;
        for (int k = 0; k < m_count; ++k) {
            value.truncate(0);
            append(value, k);
            if (!ReplaceAllWithin(text, m_tokens[k].toString(), value, room, next))
                return false;
            text.swap(next);
        }
        out.append(text);
        return true;
    }

private:
    struct Piece
    {
        qsizetype from;
        qsizetype length;
        int token; // -1 for literal text
    };

    // Whether a token could reach the slot at `p` from the side `dir` (-1 left, +1 right):
    // a '#' before any character that no token holds, or another slot.
    bool slotHazard(size_t p, int dir) const
    {
        const qsizetype q = qsizetype(p) + dir;
        if (q < 0 || q >= qsizetype(m_pieces.size()))
            return false;
        const Piece &piece = m_pieces[size_t(q)];
        if (piece.token >= 0)
            return true;
        const QStringView text = QStringView(m_source).mid(piece.from, piece.length);
        for (qsizetype n = 0; n < text.size(); ++n) {
            const QChar c = dir < 0 ? text[text.size() - 1 - n] : text[n];
            if (c == u'#')
                return true;
            if (!TokenNameChar(c))
                return false;
        }
        const qsizetype beyond = q + dir;
        return beyond >= 0 && beyond < qsizetype(m_pieces.size());
    }

    const QString &m_source;
    const Token *m_tokens;
    int m_count;
    std::vector<Piece> m_pieces;
    bool m_safe = true;
};

void AppendNumber(QString &out, int n)
{
    out.append(QString::number(n));
}

class Expander
{
public:
    Expander(const ProjectModel &model, const QString &outputPath, const QString &templatePath,
        const DisplayPreferences &prefs, const QDateTime &now)
        : m_model(model)
        , m_outputPath(outputPath)
        , m_templatePath(templatePath)
        , m_prefs(prefs)
        , m_now(now)
        , m_escaping(EscapingForTemplate(templatePath))
        , m_numbers(NumberTexts::FromLocale())
    { }

    // Expands the template, handing the page to `sink` in pieces, in order. Stops early when
    // the sink returns false.
    ExpandStatus run(const QString &templateText, const PageSink &sink)
    {
        m_sink = &sink;
        QString document;
        if (!projectTokens(templateText, document))
            return ExpandStatus::TooLarge;
        const qsizetype start = FindCaseInsensitive(document, TrackStart);
        if (start < 0)
            return passOn(document);
        const qsizetype afterStart = start + TrackStart.size();
        const qsizetype end = FindCaseInsensitive(document, TrackEnd, afterStart);
        if (end < 0) {
            // An unpaired start marker only disappears.
            const ExpandStatus head = passOn(QStringView(document).left(start));
            return head != ExpandStatus::Done ? head
                                              : passOn(QStringView(document).mid(afterStart));
        }
        const QString block = document.mid(afterStart, end - afterStart);
        m_out.reserve(FlushSize + FlushSize / 4);
        m_out.append(QStringView(document).left(start));
        const int trackCount = qBound(0, int(m_model.TrackCount), ProjectModel::TrackRows);
        for (int t = 1; t <= trackCount; ++t) {
            if (!track(block, t))
                return ExpandStatus::TooLarge;
            if (m_out.size() >= FlushSize) {
                const ExpandStatus status = passOn(m_out);
                if (status != ExpandStatus::Done)
                    return status;
                m_out.truncate(0);
            }
        }
        m_out.append(QStringView(document).mid(end + TrackEnd.size()));
        return passOn(m_out);
    }

private:
    // Finished text is passed on in pieces of about this many characters, so that a large page
    // is never held whole.
    static constexpr qsizetype FlushSize = qsizetype(1) << 20;

    ExpandStatus passOn(QStringView text)
    {
        m_passedOn += text.size();
        if (m_passedOn > MaxPageCharacters)
            return ExpandStatus::TooLarge;
        if (text.isEmpty() || (*m_sink)(text))
            return ExpandStatus::Done;
        return ExpandStatus::Stopped;
    }

    // The end the track's copy may grow to: within its own bound and that of the page.
    qsizetype trackLimit() const
    {
        return std::min(m_base + MaxHeldCharacters, MaxPageCharacters - m_passedOn);
    }

    void appendValue(QString &out, QStringView text) const
    {
        if (m_escaping == ValueEscaping::Html)
            AppendHtmlEscaped(out, text);
        else
            out.append(text);
    }

    bool projectTokens(const QString &text, QString &out) const
    {
        const ProjectInfoRec &info = m_model.ProjectInfo;
        const QString values[] = {
            info.ProjectFile,
            m_templatePath,
            m_outputPath,
            info.Version,
            TempoText(info),
            info.SampleRate,
            QString(),
            CurrentDateText(m_prefs, m_now),
            CurrentTimeText(m_prefs, m_now),
        };
        const QString notes = NotesText(info.Notes, m_escaping);
        const CompiledText compiled(text, ProjectTokens, int(std::size(ProjectTokens)));
        out.reserve(text.size());
        return compiled.render(
            out,
            [&](QString &o, int k) {
                if (k == Notes)
                    o.append(notes);
                else if (k == Tempo)
                    o.append(values[k]);
                else
                    appendValue(o, values[k]);
            },
            MaxHeldCharacters);
    }

    bool track(const QString &block, int t)
    {
        const TrackRec &rec = m_model.Tracks(t);
        const QString resolved = ResolveConditionals(block, rec);
        QString lists[4];
        bool listDone[4] = {};
        auto list = [&](int which) -> const QString & {
            if (!listDone[which]) {
                switch (which) {
                case 0:
                    lists[0] = FxListText(m_model, t, m_prefs, m_escaping);
                    break;
                case 1:
                    lists[1] = ItemListText(m_model, t, m_prefs, m_escaping);
                    break;
                case 2:
                    lists[2] = SendListText(m_model, t, m_prefs, m_escaping);
                    break;
                default:
                    lists[3] = ReceiveListText(m_model, t, m_prefs, m_escaping);
                    break;
                }
                listDone[which] = true;
            }
            return lists[which];
        };

        // The track's copy is expanded in place at the end of the output.
        m_base = m_out.size();
        const CompiledText compiled(resolved, TrackTokens, int(std::size(TrackTokens)));
        if (!compiled.render(
                m_out,
                [&](QString &o, int k) {
                    switch (k) {
                    case TrackNum:
                        AppendNumber(o, t);
                        break;
                    case TrackName:
                        appendValue(o, rec.Name);
                        break;
                    case TrackVolume:
                        AppendDb(o, rec.Volume, m_numbers);
                        break;
                    case TrackPan:
                        AppendPan(o, rec.Pan);
                        break;
                    case TrackMute:
                        o.append(FlagText(rec.Mute, MuteWord));
                        break;
                    case TrackSolo:
                        o.append(FlagText(rec.Solo, SoloWord));
                        break;
                    case TrackFxList:
                    case TrackItemList:
                    case TrackSendList:
                    case TrackRcvList:
                        o.append(list(k - TrackFxList));
                        break;
                    case TrackIsGroup:
                        o.append(FlagText(rec.IsGroup, IsGroupWord));
                        break;
                    case TrackInGroup:
                        o.append(FlagText(rec.InGroup, InGroupWord));
                        break;
                    }
                },
                trackLimit()))
            return false;

        return fxSection(t, rec) && itemSection(t, rec)
            && routeSection(t, rec, SendSection, SendTokens, SendDirection)
            && routeSection(t, rec, ReceiveSection, ReceiveTokens, ReceiveDirection);
    }

    // Finds the section in the track's copy (the output from m_base on). Returns false when the
    // section is absent, or when its start marker is unpaired, in which case the marker is
    // dropped. Else `entry` is its entry template, the text after the end marker is kept in
    // m_rest and the output is cut back to the start marker, ready for the entries.
    bool openSection(const InnerSection &section, QString &entry)
    {
        const qsizetype start = FindCaseInsensitive(m_out, section.start, m_base);
        if (start < 0)
            return false;
        const qsizetype afterStart = start + section.start.size();
        const qsizetype end = FindCaseInsensitive(m_out, section.end, afterStart);
        if (end < 0) {
            m_out.remove(start, section.start.size());
            return false;
        }
        entry = m_out.mid(afterStart, end - afterStart);
        m_rest = m_out.mid(end + section.end.size());
        m_out.truncate(start);
        return true;
    }

    void closeSection() { m_out.append(m_rest); }

    // Expands `section` with one entry for each n from 1 to `count` that `shows`; the entry's
    // tokens are filled by the callable that `fillFor(n)` returns.
    template<typename Shows, typename FillFor>
    bool expandSection(const InnerSection &section, const Token *tokens, int tokenCount, int count,
        const Shows &shows, const FillFor &fillFor)
    {
        QString entry;
        if (!openSection(section, entry))
            return true;
        const CompiledText compiled(entry, tokens, tokenCount);
        for (int n = 1; n <= count; ++n) {
            if (shows(n) && !compiled.render(m_out, fillFor(n), trackLimit()))
                return false;
        }
        closeSection();
        return true;
    }

    bool fxSection(int t, const TrackRec &rec)
    {
        const auto all = [](int) { return true; };
        return expandSection(
            FxSection, FxTokens, int(std::size(FxTokens)), FxCountOf(rec), all, [&](int n) {
                return [this, n, &fx = m_model.Fx(t, n)](QString &o, int k) {
                    switch (k) {
                    case FxNum:
                        AppendNumber(o, n);
                        break;
                    case FxName:
                        appendValue(o, fx.Name);
                        break;
                    case FxDll:
                        appendValue(o, fx.File);
                        break;
                    case FxType:
                        appendValue(o, fx.Kind);
                        break;
                    case FxActive:
                        o.append(ActiveText(fx.Bypass, ActiveWord));
                        break;
                    }
                };
            });
    }

    bool itemSection(int t, const TrackRec &rec)
    {
        const auto all = [](int) { return true; };
        return expandSection(
            ItemSection, ItemTokens, int(std::size(ItemTokens)), ItemCountOf(rec), all, [&](int n) {
                return [this, n, &item = m_model.Items(t, n)](QString &o, int k) {
                    switch (k) {
                    case ItemNum:
                        AppendNumber(o, n);
                        break;
                    case ItemName:
                        appendValue(o, item.Name);
                        break;
                    case ItemPos:
                        AppendSeconds(o, item.Position, m_numbers);
                        break;
                    case ItemLen:
                        AppendSeconds(o, item.Length, m_numbers);
                        break;
                    case ItemGroup:
                        AppendNumber(o, item.Group);
                        break;
                    case ItemMute:
                        if (item.Mute == FlagTrue)
                            o.append(MuteWord);
                        break;
                    case ItemVolume:
                        AppendDb(o, item.Volume, m_numbers);
                        break;
                    case ItemPan:
                        AppendPan(o, item.Pan);
                        break;
                    }
                };
            });
    }

    bool routeSection(int t, const TrackRec &rec, const InnerSection &section, const Token *tokens,
        QLatin1StringView direction)
    {
        const auto ofDirection = [&](int n) { return m_model.Routes(t, n).Direction == direction; };
        return expandSection(
            section, tokens, RouteTokenCount, RouteCountOf(rec), ofDirection, [&](int n) {
                return [this, n, &route = m_model.Routes(t, n)](QString &o, int k) {
                    switch (k) {
                    case RouteNum:
                        AppendNumber(o, n);
                        break;
                    case RoutePeerNum:
                        appendValue(o, route.PeerTrack);
                        break;
                    case RoutePeerName:
                        appendValue(o, PeerTrackName(m_model, route.PeerTrack));
                        break;
                    case RouteMute:
                        if (route.Mute == FlagTrue)
                            o.append(MuteWord);
                        break;
                    case RouteVolume:
                        AppendDb(o, route.Volume, m_numbers);
                        break;
                    case RoutePan:
                        AppendPan(o, route.Pan);
                        break;
                    }
                };
            });
    }

    const ProjectModel &m_model;
    const QString &m_outputPath;
    const QString &m_templatePath;
    const DisplayPreferences &m_prefs;
    const QDateTime m_now;
    const ValueEscaping m_escaping;
    const NumberTexts m_numbers;
    const PageSink *m_sink = nullptr;
    qsizetype m_passedOn = 0;
    // Finished output not yet passed on, followed by the copy of the track being expanded
    // (from m_base on); kept across tracks so its storage is reused.
    QString m_out;
    qsizetype m_base = 0;
    // The text after the section being expanded.
    QString m_rest;
};

GenerateResult Failure(const QString &path, const QString &what)
{
    GenerateResult result;
    result.status = GenerateResult::Failed;
    result.message = QDir::toNativeSeparators(path) + QStringLiteral(": ") + what;
    return result;
}

QString TooLargeText()
{
    return QStringLiteral("cannot write the page: it would exceed %1 million characters for one "
                          "track or %2 million in all (names or notes in the project may hold "
                          "template tokens, which are expanded again)")
        .arg(MaxHeldCharacters / 1000000)
        .arg(MaxPageCharacters / 1000000);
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

ExpandStatus ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now, const PageSink &sink)
{
    return Expander(model, outputPath, templatePath, prefs, now).run(templateText, sink);
}

QString ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now)
{
    QString page;
    ExpandTemplate(
        model, templateText, outputPath, templatePath, prefs, now, [&page](QStringView piece) {
            page.append(piece);
            return true;
        });
    return page;
}

GenerateResult GenerateDocument(const ProjectModel &model, const QString &outputPath,
    const QString &templatePath, const DisplayPreferences &prefs, GeneratorHost &host,
    const QDateTime &now)
{
    // Any existing file is asked about, hidden ones too: replacing it unasked would lose it.
    const QFileInfo outputInfo(outputPath);
    if (outputInfo.exists() && !outputInfo.isDir()) {
        const QString text = OverwriteTextStart + outputPath + OverwriteTextEnd;
        if (!host.ConfirmOverwrite(outputPath, OverwriteTitle, text)) {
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
    const ExpandStatus status
        = ExpandTemplate(model, templateText, outputPath, templatePath, prefs, now, write);
    if (status == ExpandStatus::TooLarge) {
        if (!device)
            saveFile.cancelWriting();
        return Failure(outputPath, TooLargeText());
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
