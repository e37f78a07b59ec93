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

using Token = QLatin1StringView;

const Token ProjectTokens[] = {
    Token("##FILE-NAME##"),
    Token("##TEMPLATE-NAME##"),
    Token("##OUTPUT-NAME##"),
    Token("##VERSION##"),
    Token("##TEMPO##"),
    Token("##SAMPLE-RATE##"),
    Token("##NOTES##"),
    Token("##DATE##"),
    Token("##TIME##"),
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
    Token("##TRACK-NUM##"),
    Token("##TRACK-NAME##"),
    Token("##VOLUME##"),
    Token("##PAN##"),
    Token("##MUTE##"),
    Token("##SOLO##"),
    Token("##FX-LIST##"),
    Token("##ITEM-LIST##"),
    Token("##SEND-LIST##"),
    Token("##RCV-LIST##"),
    Token("##IS-GROUP##"),
    Token("##IN-GROUP##"),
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
    Token("##FX-NUM##"),
    Token("##FX-NAME##"),
    Token("##FX-DLL##"),
    Token("##FX-TYPE##"),
    Token("##FX-ACTIVE##"),
};
enum FxToken { FxNum, FxName, FxDll, FxType, FxActive };

const Token ItemTokens[] = {
    Token("##ITEM-NUM##"),
    Token("##ITEM-NAME##"),
    Token("##ITEM-POS##"),
    Token("##ITEM-LEN##"),
    Token("##ITEM-GROUP##"),
    Token("##ITEM-MUTE##"),
    Token("##ITEM-VOLUME##"),
    Token("##ITEM-PAN##"),
};
enum ItemToken { ItemNum, ItemName, ItemPos, ItemLen, ItemGroup, ItemMute, ItemVolume, ItemPan };

const Token SendTokens[] = {
    Token("##SEND-NUM##"),
    Token("##SEND-TRACK-NUM##"),
    Token("##SEND-TRACK-NAME##"),
    Token("##SEND-MUTE##"),
    Token("##SEND-VOLUME##"),
    Token("##SEND-PAN##"),
};
const Token ReceiveTokens[] = {
    Token("##RCV-NUM##"),
    Token("##RCV-TRACK-NUM##"),
    Token("##RCV-TRACK-NAME##"),
    Token("##RCV-MUTE##"),
    Token("##RCV-VOLUME##"),
    Token("##RCV-PAN##"),
};
enum RouteToken { RouteNum, RoutePeerNum, RoutePeerName, RouteMute, RouteVolume, RoutePan };

const Token TrackStart("<!-- TRACK-START -->");
const Token TrackEnd("<!-- TRACK-END -->");

struct InnerSection
{
    Token start;
    Token end;
};
const InnerSection FxSection { Token("<!-- FX-START -->"), Token("<!-- FX-END -->") };
const InnerSection ItemSection { Token("<!-- ITEM-START -->"), Token("<!-- ITEM-END -->") };
const InnerSection SendSection { Token("<!-- SEND-START -->"), Token("<!-- SEND-END -->") };
const InnerSection ReceiveSection { Token("<!-- RECEIVE-START -->"),
    Token("<!-- RECEIVE-END -->") };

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

// Whether a value inserted at a slot may take part in a token of a later step: a '#' at its
// edge or next to another '#' or a name character. The one in "&#39;" never can.
bool MayFormToken(QStringView value)
{
    for (qsizetype k = value.indexOf(u'#'); k >= 0; k = value.indexOf(u'#', k + 1)) {
        if (k == 0 || k + 1 == value.size())
            return true;
        const QChar before = value[k - 1];
        const QChar after = value[k + 1];
        if (before == u'#' || after == u'#' || TokenNameChar(before) || TokenNameChar(after))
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
                for (qsizetype found = text.indexOf(tokens[k], 0, Qt::CaseInsensitive); found >= 0;
                     found = text.indexOf(tokens[k], from, Qt::CaseInsensitive)) {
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
    template<typename AppendValue> void render(QString &out, const AppendValue &append) const
    {
        if (m_safe) {
            const qsizetype start = out.size();
            bool ok = true;
            for (const Piece &piece : m_pieces) {
                if (piece.token < 0) {
                    out.append(QStringView(m_source).mid(piece.from, piece.length));
                    continue;
                }
                const qsizetype valueStart = out.size();
                append(out, piece.token);
                if (MayFormToken(QStringView(out).mid(valueStart))) {
                    ok = false;
                    break;
                }
            }
            if (ok)
                return;
            out.truncate(start);
        }
        QString text = m_source;
        QString value;
        for (int k = 0; k < m_count; ++k) {
            value.truncate(0);
            append(value, k);
            text = ReplaceAll(text, QString(m_tokens[k]), value);
        }
        out.append(text);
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

    QString run(const QString &templateText)
    {
        const QString document = projectTokens(templateText);
        const qsizetype start = document.indexOf(TrackStart, 0, Qt::CaseInsensitive);
        if (start < 0)
            return document;
        const qsizetype afterStart = start + TrackStart.size();
        const qsizetype end = document.indexOf(TrackEnd, afterStart, Qt::CaseInsensitive);
        QString out;
        if (end < 0) {
            // An unpaired start marker only disappears.
            out.reserve(document.size());
            out.append(QStringView(document).left(start));
            out.append(QStringView(document).mid(afterStart));
            return out;
        }
        const QString block = document.mid(afterStart, end - afterStart);
        const QStringView tail = QStringView(document).mid(end + TrackEnd.size());
        out.append(QStringView(document).left(start));
        const int trackCount = qBound(0, int(m_model.TrackCount), ProjectModel::TrackRows);
        for (int t = 1; t <= trackCount; ++t) {
            const qsizetype before = out.size();
            track(out, block, t);
            if (t == 1) {
                // The first track tells how big the page will be; growing a large buffer step
                // by step would copy it again and again.
                out.reserve(
                    before + (out.size() - before) * qsizetype(trackCount) * 11 / 10 + tail.size());
            }
        }
        out.append(tail);
        return out;
    }

private:
    void appendValue(QString &out, QStringView text) const
    {
        if (m_escaping == ValueEscaping::Html)
            AppendHtmlEscaped(out, text);
        else
            out.append(text);
    }

    QString projectTokens(const QString &text) const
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
        QString out;
        out.reserve(text.size());
        compiled.render(out, [&](QString &o, int k) {
            if (k == Notes)
                o.append(notes);
            else if (k == Tempo)
                o.append(values[k]);
            else
                appendValue(o, values[k]);
        });
        return out;
    }

    void track(QString &out, const QString &block, int t)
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

        m_current.truncate(0);
        const CompiledText compiled(resolved, TrackTokens, int(std::size(TrackTokens)));
        compiled.render(m_current, [&](QString &o, int k) {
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
        });

        fxSection(t, rec);
        itemSection(t, rec);
        routeSection(t, rec, SendSection, SendTokens, SendDirection);
        routeSection(t, rec, ReceiveSection, ReceiveTokens, ReceiveDirection);
        out.append(m_current);
    }

    // Splits m_current at the section's markers. Returns false when the section is absent, or
    // when its start marker is unpaired, in which case the marker is already dropped. Else
    // m_next holds the text before the section and `entry` its entry template.
    bool openSection(const InnerSection &section, QString &entry, qsizetype &restFrom)
    {
        const qsizetype start = m_current.indexOf(section.start, 0, Qt::CaseInsensitive);
        if (start < 0)
            return false;
        const qsizetype afterStart = start + section.start.size();
        const qsizetype end = m_current.indexOf(section.end, afterStart, Qt::CaseInsensitive);
        m_next.truncate(0);
        m_next.append(QStringView(m_current).left(start));
        if (end < 0) {
            m_next.append(QStringView(m_current).mid(afterStart));
            m_current.swap(m_next);
            return false;
        }
        entry = m_current.mid(afterStart, end - afterStart);
        restFrom = end + section.end.size();
        return true;
    }

    void closeSection(qsizetype restFrom)
    {
        m_next.append(QStringView(m_current).mid(restFrom));
        m_current.swap(m_next);
    }

    void fxSection(int t, const TrackRec &rec)
    {
        QString entry;
        qsizetype restFrom = 0;
        if (!openSection(FxSection, entry, restFrom))
            return;
        const CompiledText compiled(entry, FxTokens, int(std::size(FxTokens)));
        const int count = FxCountOf(rec);
        for (int n = 1; n <= count; ++n) {
            const FxRec &fx = m_model.Fx(t, n);
            compiled.render(m_next, [&](QString &o, int k) {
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
            });
        }
        closeSection(restFrom);
    }

    void itemSection(int t, const TrackRec &rec)
    {
        QString entry;
        qsizetype restFrom = 0;
        if (!openSection(ItemSection, entry, restFrom))
            return;
        const CompiledText compiled(entry, ItemTokens, int(std::size(ItemTokens)));
        const int count = ItemCountOf(rec);
        for (int n = 1; n <= count; ++n) {
            const ItemRec &item = m_model.Items(t, n);
            compiled.render(m_next, [&](QString &o, int k) {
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
            });
        }
        closeSection(restFrom);
    }

    void routeSection(int t, const TrackRec &rec, const InnerSection &section, const Token *tokens,
        QLatin1StringView direction)
    {
        QString entry;
        qsizetype restFrom = 0;
        if (!openSection(section, entry, restFrom))
            return;
        const CompiledText compiled(entry, tokens, int(std::size(SendTokens)));
        const int count = RouteCountOf(rec);
        for (int n = 1; n <= count; ++n) {
            const RouteRec &route = m_model.Routes(t, n);
            if (route.Direction != direction)
                continue;
            compiled.render(m_next, [&](QString &o, int k) {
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
            });
        }
        closeSection(restFrom);
    }

    const ProjectModel &m_model;
    const QString &m_outputPath;
    const QString &m_templatePath;
    const DisplayPreferences &m_prefs;
    const QDateTime m_now;
    const ValueEscaping m_escaping;
    const NumberTexts m_numbers;
    // One track's copy as it is being expanded, and the buffer its next state is built in;
    // kept across tracks so their storage is reused.
    QString m_current;
    QString m_next;
};

GenerateResult Failure(const QString &path, const QString &what)
{
    GenerateResult result;
    result.status = GenerateResult::Failed;
    result.message = QDir::toNativeSeparators(path) + QStringLiteral(": ") + what;
    return result;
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

QString ExpandTemplate(const ProjectModel &model, const QString &templateText,
    const QString &outputPath, const QString &templatePath, const DisplayPreferences &prefs,
    const QDateTime &now)
{
    return Expander(model, outputPath, templatePath, prefs, now).run(templateText);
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
    const QByteArray templateBytes = templateFile.readAll();
    if (templateFile.error() != QFileDevice::NoError)
        return Failure(templatePath,
            QStringLiteral("cannot read the template: ") + templateFile.errorString());
    if (templateBytes.isEmpty())
        return Failure(templatePath, QStringLiteral("the template is empty"));
    templateFile.close();
    QStringDecoder decoder(QStringConverter::System);
    const QString templateText = decoder(templateBytes);

    const QByteArray page = QStringEncoder(QStringConverter::System)(
        ExpandTemplate(model, templateText, outputPath, templatePath, prefs, now));

    // A device or a pipe (/dev/full, /dev/stdout) can only be written, not replaced: the rename
    // that replaces a file would put a regular file in place of the device node itself.
    if (outputInfo.exists() && !outputInfo.isFile() && !outputInfo.isDir()) {
        QFile device(outputPath);
        if (!device.open(QIODevice::WriteOnly) || device.write(page) != page.size()
            || device.write(LineEnd, 2) != 2 || !device.flush())
            return Failure(
                outputPath, QStringLiteral("cannot write the page: ") + device.errorString());
        host.ShowDocument(outputPath);
        return GenerateResult();
    }

    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        return Failure(
            outputPath, QStringLiteral("cannot write the page: ") + output.errorString());
    if (output.write(page) != page.size() || output.write(LineEnd, 2) != 2) {
        const QString reason = output.errorString();
        output.cancelWriting();
        return Failure(outputPath, QStringLiteral("cannot write the page: ") + reason);
    }
    if (!output.commit())
        return Failure(
            outputPath, QStringLiteral("cannot write the page: ") + output.errorString());

    host.ShowDocument(outputPath);
    return GenerateResult();
}

} // namespace mixscribe
