// The facts of the header: the <REAPER_PROJECT line and the lines directly in it.

#include "projectreading.h"

#include <charconv>

namespace mixscribe::rpp {

FactTable Reader::HeaderFacts()
{
    static constexpr LineFact rows[] = {
        { "<NOTES", &Reader::notesStart },
        { "<MASTERFXLIST", &Reader::masterFxStart },
        { "SAMPLERATE", &Reader::sampleRate },
        { "TEMPO", &Reader::tempo },
        { "MARKER", &Reader::marker },
        { "MASTER_VOLUME", &Reader::masterVolume },
        { "MASTERMUTESOLO", &Reader::masterMuteSolo },
        { "PRESETNAME", &Reader::masterPreset },
        { "FXID", &Reader::masterFxId },
        { "<TEMPOENVEX", &Reader::tempoEnvelope },
        { "PT", &Reader::tempoPoint },
        { "ACT", &Reader::tempoActive },
        { "PROJOFFS", &Reader::startOffset },
        { "TIMEMODE", &Reader::timeMode },
        // The session's own words and how it is rendered, read from the lines directly in the
        // project block.
        { "TITLE", &Reader::title },
        { "AUTHOR", &Reader::author },
        { "RENDER_FILE", &Reader::renderFile },
        { "RENDER_PATTERN", &Reader::renderPattern },
        { "RENDER_FMT", &Reader::renderFormat },
        { "RENDER_RANGE", &Reader::renderRange },
        { "<RENDER_CFG", &Reader::renderConfigStart },
        { "<RENDER_METADATA", &Reader::renderMetadataStart },
        { "TAG", &Reader::renderTag },
    };
    return rows;
}

// The header's version line: `<REAPER_PROJECT 0.1 "6.80/win64" 1700000000`.
void Reader::projectLine(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.Version = tokenText(line, 2);
    Bytes values[3];
    SplitValues(line, values, 3);
    info.ReaperVersion = decode(values[1]);
    m_rgbColors = StoresRgb(info.ReaperVersion);
    const Bytes saved = values[2];
    qint64 seconds = 0;
    if (!saved.empty()
        && std::all_of(saved.b, saved.e, [](char ch) { return ch >= '0' && ch <= '9'; })
        && std::from_chars(saved.b, saved.e, seconds).ec != std::errc())
        seconds = 0;
    info.SavedAt = seconds;
}

bool Reader::notesStart(Bytes)
{
    m_inNotes = true;
    return true;
}

bool Reader::masterFxStart(Bytes)
{
    m_masterFxDepth = 1;
    return true;
}

bool Reader::sampleRate(Bytes line)
{
    m_model.ProjectInfo.SampleRate = tokenText(line, 2);
    return true;
}

bool Reader::tempo(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    return single(line, 2, true, &info.Tempo) && integer(line, 3, true, &info.TimeSigNum)
        && integer(line, 4, true, &info.TimeSigDenom);
}

bool Reader::masterVolume(Bytes line)
{
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.MasterVolume = LenientSingle(Token(line, 2));
    info.MasterPan = LenientSingle(Token(line, 3));
    info.MasterVolumeRead = true;
    return true;
}

bool Reader::masterMuteSolo(Bytes line)
{
    m_model.ProjectInfo.MasterMute = (LenientInteger(Token(line, 2)) & 1) != 0;
    return true;
}

// An effect's preset and GUID follow its block in the chain, before the next effect.
bool Reader::masterPreset(Bytes line)
{
    if (m_masterFxDepth == 1 && !m_model.MasterFx.empty())
        m_model.MasterFx.back().Preset = decode(Value(line, 1));
    return true;
}

bool Reader::masterFxId(Bytes line)
{
    if (m_masterFxDepth == 1 && !m_model.MasterFx.empty())
        m_model.MasterFx.back().Guid = tokenText(line, 2);
    return true;
}

bool Reader::tempoEnvelope(Bytes)
{
    if (m_headerDepth == 1)
        m_tempoDepth = 2;
    return true;
}

// `PT position tempo shape metre ...` of the tempo map. The metre packs the numerator in its
// low 16 bits and the denominator above them.
bool Reader::tempoPoint(Bytes line)
{
    if (m_tempoDepth == 0 || m_headerDepth != m_tempoDepth || m_masterFxDepth > 0)
        return true;
    TempoChangeRec &change = m_model.TempoChanges.emplace_back();
    change.Position = LenientDouble(Token(line, 2));
    change.Tempo = LenientDouble(Token(line, 3));
    bool hasShape = false;
    const Bytes shape = Token(line, 4, &hasShape);
    change.Shape
        = !hasShape || LenientInteger(shape) == 1 ? QStringLiteral("Jump") : QStringLiteral("Ramp");
    bool hasMetre = false;
    const qint32 metre = LenientInteger(Token(line, 5, &hasMetre));
    if (hasMetre && metre > 0) {
        change.TimeSigNum = metre & 65535;
        change.TimeSigDenom = metre >> 16;
    }
    return true;
}

// `ACT active ...` of the tempo map's envelope: a bypassed map plays the header's tempo.
bool Reader::tempoActive(Bytes line)
{
    if (m_tempoDepth == 0 || m_headerDepth != m_tempoDepth || m_masterFxDepth > 0)
        return true;
    // Only a 0 bypasses it: a line without a number leaves the map playing.
    const Bytes active = Token(line, 2);
    Bytes number;
    m_model.ProjectInfo.TempoMapActive = !IsNumber(active, &number) || LenientInteger(active) != 0;
    return true;
}

// `PROJOFFS start-time start-measure ...`. An effect's state in the master's list may hold a
// line of that name, which is not the project's; of the header's own, the last one counts.
bool Reader::startOffset(Bytes line)
{
    if (m_headerDepth != 1 || m_masterFxDepth > 0)
        return true;
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.StartTime = LenientDouble(Token(line, 2));
    info.StartMeasure = LenientInteger(Token(line, 3));
    return true;
}

// `TIMEMODE ruler secondary-ruler ... frame-rate drop ...`.
bool Reader::timeMode(Bytes line)
{
    if (m_headerDepth != 1 || m_masterFxDepth > 0)
        return true;
    ProjectInfoRec &info = m_model.ProjectInfo;
    info.TimeMode = LenientInteger(Token(line, 2));
    const qint32 base = LenientInteger(Token(line, 5));
    info.FrameBase = base > 0 ? base : 30;
    const qint32 drop = LenientInteger(Token(line, 6));
    info.FrameDrop = drop == 1 || drop == 2 ? drop : 0;
    return true;
}

void Reader::headerBlockCloses()
{
    if (m_headerDepth > 0)
        --m_headerDepth;
    else if (m_headerDepth < 0)
        ++m_headerDepth;
    if (m_headerDepth < m_tempoDepth)
        m_tempoDepth = 0;
    if (m_headerDepth < m_metadataDepth)
        m_metadataDepth = 0;
}

bool Reader::projectText(Bytes line, QString &out)
{
    if (directlyInProject())
        out = decode(Value(line, 1));
    return true;
}

bool Reader::title(Bytes line)
{
    return projectText(line, m_model.ProjectInfo.Title);
}

bool Reader::author(Bytes line)
{
    return projectText(line, m_model.ProjectInfo.Author);
}

bool Reader::renderFile(Bytes line)
{
    return projectText(line, m_model.Render.File);
}

bool Reader::renderPattern(Bytes line)
{
    return projectText(line, m_model.Render.Pattern);
}

// `RENDER_FMT 0 channels rate`; a value that is no count reads as 0.
bool Reader::renderFormat(Bytes line)
{
    if (directlyInProject()) {
        Bytes v[3];
        SplitValues(line, v, 3);
        m_model.Render.Channels = std::max(0, LenientInteger(v[1]));
        m_model.Render.SampleRate = std::max(0, LenientInteger(v[2]));
    }
    return true;
}

// `RENDER_RANGE bounds start end ...`: what the render covers.
bool Reader::renderRange(Bytes line)
{
    if (!directlyInProject())
        return true;
    const Bytes v = Value(line, 1);
    const char *digits = v.b + (v.size() > 1 && *v.b == '-');
    QString &bounds = m_model.Render.Bounds;
    bounds.clear();
    if (digits == v.e || v.size() > 10
        || !std::all_of(digits, v.e, [](char ch) { return ch >= '0' && ch <= '9'; }))
        return true;
    static const char *const names[] = { "Custom time range", "Entire project", "Time selection",
        "Project regions", "Selected media items" };
    const qint64 n = LenientInteger(v);
    bounds = n >= 0 && n < qint64(std::size(names)) ? QString::fromLatin1(names[n])
                                                    : QStringLiteral("Other (%1)").arg(n);
    return true;
}

// The render configuration is base64, its first four bytes the format's code and, for WAV and
// FLAC, the fifth the bit depth. Only its start is needed; the rest is kept within a bound.
bool Reader::renderConfigStart(Bytes)
{
    if (directlyInProject()) {
        m_renderConfigDepth = 1;
        m_renderConfig.clear();
        textBlockChanged();
    }
    return true;
}

// Like the extensions, the block is read apart from everything else until its end.
bool Reader::renderConfigLine(Bytes line)
{
    if (*line.b == '<') {
        ++m_renderConfigDepth;
    } else if (Is(line, ">")) {
        if (--m_renderConfigDepth == 0) {
            renderConfigEnds();
            textBlockChanged();
        }
    } else if (m_renderConfigDepth == 1) {
        constexpr qsizetype Kept = 4096;
        const qsizetype room = Kept - m_renderConfig.size();
        if (room > 0)
            m_renderConfig.append(line.b, std::min(room, line.size()));
    }
    return true;
}

void Reader::renderConfigEnds()
{
    RenderRec &render = m_model.Render;
    render.Format.clear();
    render.BitDepth = 0;
    const auto decoded = QByteArray::fromBase64Encoding(
        m_renderConfig, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    m_renderConfig.clear();
    const QByteArray &bytes = decoded.decoded;
    if (!decoded || bytes.size() < 4)
        return;
    const QLatin1StringView code(bytes.constData(), 4);
    static const char *const formats[][2] = { { "evaw", "WAV" }, { "ffia", "AIFF" },
        { "calf", "FLAC" }, { "l3pm", "MP3" }, { "vggo", "Ogg Vorbis" }, { "SggO", "Opus" },
        { "kpvw", "WavPack" }, { "PMFF", "Video (FFmpeg)" } };
    for (const auto &format : formats) {
        if (code == QLatin1StringView(format[0]))
            render.Format = QString::fromLatin1(format[1]);
    }
    if (render.Format.isEmpty()) {
        if (std::all_of(code.begin(), code.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
            render.Format = code;
        return;
    }
    if (bytes.size() > 4
        && (code == QLatin1StringView("evaw") || code == QLatin1StringView("calf"))) {
        const int depth = uchar(bytes[4]);
        if (depth == 8 || depth == 16 || depth == 24 || depth == 32 || depth == 64)
            render.BitDepth = depth;
    }
}

bool Reader::renderMetadataStart(Bytes)
{
    if (directlyInProject())
        m_metadataDepth = 2;
    return true;
}

// `TAG key value`, both quoted as names are.
bool Reader::renderTag(Bytes line)
{
    if (m_metadataDepth == 0 || m_headerDepth != m_metadataDepth || m_masterFxDepth > 0)
        return true;
    Bytes v[2];
    SplitValues(line, v, 2);
    m_model.Render.Metadata.push_back({ decode(v[0]), decode(v[1]) });
    return true;
}

// `MARKER number position name flags colour ...`. Flags with bit 0 mark a region: the first
// such line of a number opens it, the next one of that number gives its end.
bool Reader::marker(Bytes line)
{
    Bytes v[5];
    SplitValues(line, v, 5);
    const qint32 number = LenientInteger(v[0]);
    const float position = LenientSingle(v[1]);
    const double exact = LenientDouble(v[1]);
    const qint32 flags = LenientInteger(v[3]);
    if (!(flags & 1)) {
        MarkerRec &m = m_model.Markers.emplace_back();
        m.Number = number;
        m.Position = position;
        m.ExactPosition = exact;
        m.Name = decode(v[2]);
        m.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
        return true;
    }
    const auto open = m_openRegions.find(number);
    if (open != m_openRegions.end()) {
        m_model.Regions[*open].End = position;
        m_model.Regions[*open].ExactEnd = exact;
        m_openRegions.erase(open);
        return true;
    }
    m_openRegions.insert(number, m_model.Regions.size());
    RegionRec &r = m_model.Regions.emplace_back();
    r.Number = number;
    r.Start = r.End = position;
    r.ExactStart = r.ExactEnd = exact;
    r.Name = decode(v[2]);
    r.Color = ColorText(LenientInteger(v[4]), m_rgbColors);
    return true;
}

} // namespace mixscribe::rpp
